#include "pictures/test_patterns.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <functional>

#include "console/cp850.h"

namespace {

constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb BLUE{0, 0, 255};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb CYAN{0, 255, 255};
constexpr Rgb RED{255, 0, 0};
constexpr Rgb MAGENTA{255, 0, 255};
constexpr Rgb YELLOW{255, 255, 0};
constexpr Rgb WHITE{255, 255, 255};

/// The board shows the top PICTURE_BLOCK_LINES rows; the last row of a picture never reaches it.
constexpr int SHOWN_ROWS = PICTURE_BLOCK_LINES;
constexpr int LAST_SHOWN_ROW = SHOWN_ROWS - 1;
constexpr int CENTRE_ROW = LAST_SHOWN_ROW / 2;  // 287 rows: row 143 has 143 above and 143 below
constexpr int LAST_COLUMN = PICTURE_WIDTH - 1;
// Columns pair off exactly about the centre, between 199 and 200 (c with 399 - c); a centre line takes 200.
constexpr int CENTRE_LINE_COLUMN = PICTURE_WIDTH / 2;

/// The broadcast order of the colour bars, each BAR_WIDTH columns wide.
constexpr Rgb BAR_COLOURS[] = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};
constexpr int BAR_WIDTH = PICTURE_WIDTH / 8;

/// Grid steps: 10 column steps reach the centre line from either edge's side (the cell just right of the centre
/// line, 200 to 219, is one column narrower); 11 row steps reach the centre row and 22 the last shown row.
constexpr int GRID_COLUMN_STEP = 20;
constexpr int GRID_ROW_STEP = 13;

/// Checkerboard squares: 10 x 7 of them fill the shown picture exactly, the centre row in the middle of one.
constexpr int SQUARE_COLUMNS = 40;
constexpr int SQUARE_ROWS = 41;

/// The test card: a band of bars two grid steps above and below the centre row; a circle whose half-width is
/// 13/12 of its half-height, since a pixel (1/8 microsecond across, a line of each field high) is 12/13 as wide
/// as it is tall on a 4:3 screen; a border of the outermost grid cells, white and black in turn (castellations),
/// so that each edge of the picture and how much of it a screen hides can be seen.
constexpr int BAND_HALF_ROWS = 2 * GRID_ROW_STEP;
constexpr int64_t CIRCLE_RADIUS_ROWS = 126;
constexpr int64_t CIRCLE_DIAMETER_COLUMNS = CIRCLE_RADIUS_ROWS * 13 / 6;  // 273: a half-width of 136.5
constexpr int BORDER_COLUMNS = GRID_COLUMN_STEP;
constexpr int BORDER_ROWS = GRID_ROW_STEP;
/// The band's eight bars, of equal width, inside the border with a black gap either side: columns 24 to 375.
constexpr int CARD_BAR_WIDTH = 44;
constexpr int CARD_BARS_LEFT = (PICTURE_WIDTH - 8 * CARD_BAR_WIDTH) / 2;

bool is_grid_column(int column) {
  return column == CENTRE_LINE_COLUMN || std::min(column, LAST_COLUMN - column) % GRID_COLUMN_STEP == 0;
}

bool is_grid_row(int row) { return row % GRID_ROW_STEP == 0; }

Rgb bar_colour(int column) { return BAR_COLOURS[column / BAR_WIDTH]; }

/// True when the pixel's centre lies inside or on the circle; exact in integers, so the circle's pixels pair
/// off about the centre just as the grid's do.
bool inside_circle(int column, int row) {
  if (column < 0 || column > LAST_COLUMN || row < 0 || row > LAST_SHOWN_ROW) return false;
  const int64_t twice_across = 2 * column - LAST_COLUMN;  // twice the distance from the centre, 199.5
  const int64_t down = row - CENTRE_ROW;
  return twice_across * twice_across * CIRCLE_RADIUS_ROWS * CIRCLE_RADIUS_ROWS +
             down * down * CIRCLE_DIAMETER_COLUMNS * CIRCLE_DIAMETER_COLUMNS <=
         CIRCLE_DIAMETER_COLUMNS * CIRCLE_DIAMETER_COLUMNS * CIRCLE_RADIUS_ROWS * CIRCLE_RADIUS_ROWS;
}

/// The circle's outline: its own pixels that have a neighbour outside, a line one pixel thick.
bool on_circle(int column, int row) {
  return inside_circle(column, row) &&
         !(inside_circle(column - 1, row) && inside_circle(column + 1, row) && inside_circle(column, row - 1) &&
           inside_circle(column, row + 1));
}

// Distances from the nearest left or right edge and from the nearest top or bottom edge, so that the card
// mirrors about its centre.
int from_side(int column) { return std::min(column, LAST_COLUMN - column); }
int from_top_or_bottom(int row) { return std::min(row, LAST_SHOWN_ROW - row); }

bool in_border(int column, int row) {
  return from_side(column) < BORDER_COLUMNS || from_top_or_bottom(row) < BORDER_ROWS;
}

// The border's blocks are the grid's cells, white in the corners and changing at every cell; the one row of the
// centre on either side makes a mark of its own.
Rgb border_colour(int column, int row) {
  return (from_side(column) / BORDER_COLUMNS + from_top_or_bottom(row) / BORDER_ROWS) % 2 == 0 ? WHITE : BLACK;
}

Rgb card_bar_colour(int column) {
  const int bar = column - CARD_BARS_LEFT;
  return bar < 0 || bar >= 8 * CARD_BAR_WIDTH ? BLACK : BAR_COLOURS[bar / CARD_BAR_WIDTH];
}

Rgb crosshatch(int column, int row) { return is_grid_column(column) || is_grid_row(row) ? WHITE : BLACK; }

Rgb dots(int column, int row) { return is_grid_column(column) && is_grid_row(row) ? WHITE : BLACK; }

Rgb checkerboard(int column, int row) {
  return (column / SQUARE_COLUMNS + row / SQUARE_ROWS) % 2 == 0 ? WHITE : BLACK;
}

Rgb test_card(int column, int row) {
  if (in_border(column, row)) return border_colour(column, row);
  const bool band = std::abs(row - CENTRE_ROW) <= BAND_HALF_ROWS;
  // The circle crosses the white bar in black, so that its whole outline can be seen.
  if (on_circle(column, row)) return band && card_bar_colour(column) == WHITE ? BLACK : WHITE;
  if (band) return card_bar_colour(column);
  return crosshatch(column, row);
}

using PixelRule = std::function<Rgb(int column, int row)>;

struct PatternDefinition {
  const char* name;
  const char* description;  // written readably; listed in code page 850
  PixelRule rule;
};

PixelRule field(Rgb colour) {
  return [colour](int, int) { return colour; };
}

const std::vector<PatternDefinition>& definitions() {
  static const std::vector<PatternDefinition> list = {
      {"bars", "huit barres : blanc, jaune, cyan, vert, magenta, rouge, bleu, noir",
       [](int column, int) { return bar_colour(column); }},
      {"crosshatch", "quadrillage blanc sur noir, lignes au centre et aux bords", crosshatch},
      {"dots", "points blancs d'un pixel sur noir aux croisements du quadrillage", dots},
      {"checkerboard", "damier de 10 × 7 cases noires et blanches", checkerboard},
      {"circle", "mire : quadrillage, cercle centré, barres, bordure crénelée", test_card},
      {"red", "champ rouge uni (pureté)", field(RED)},
      {"green", "champ vert uni (pureté)", field(GREEN)},
      {"blue", "champ bleu uni (pureté)", field(BLUE)},
      {"white", "champ blanc uni", field(WHITE)},
      {"black", "champ noir uni (niveau du noir)", field(BLACK)},
  };
  return list;
}

}  // namespace

const std::vector<TestPattern>& test_patterns() {
  static const std::vector<TestPattern> list = [] {
    std::vector<TestPattern> patterns;
    for (const PatternDefinition& d : definitions()) patterns.push_back({d.name, cp850(d.description)});
    return patterns;
  }();
  return list;
}

bool make_test_pattern(std::string_view name, Picture& picture) {
  const auto& list = definitions();
  const auto found = std::find_if(list.begin(), list.end(), [name](const auto& d) { return name == d.name; });
  if (found == list.end()) return false;
  for (int row = 0; row < PICTURE_HEIGHT; ++row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      // The row the board never shows is black, as korandel decode writes it back from an image.
      picture.at(column, row) = row < SHOWN_ROWS ? found->rule(column, row) : BLACK;
    }
  }
  return true;
}
