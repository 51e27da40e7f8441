#include "pictures/test_patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "console/cp850.h"
#include "console/glyphs.h"
#include "eprom/tv_view.h"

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

/// The broadcast order of the colour bars, which is also a staircase of luminance from white down to black.
constexpr Rgb BAR_COLOURS[] = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};
constexpr int BAR_WIDTH = PICTURE_WIDTH / 8;

/// The console's glyphs: 8 pixels across, GLYPH_ROWS down.
constexpr int GLYPH_COLUMNS = 8;

/// A grid cell is square on the screen: a pixel is TV_PIXEL_WIDTH / TV_PIXEL_HEIGHT as wide as it is tall, so
/// TV_PIXEL_HEIGHT columns are as wide as TV_PIXEL_WIDTH rows are tall. Twice that makes a cell a twelfth of the
/// screen's height: 16 x 12 cells on a 4:3 screen.
constexpr int CELL_COLUMNS = 2 * TV_PIXEL_HEIGHT;
constexpr int CELL_ROWS = 2 * TV_PIXEL_WIDTH;

/// The byte clock in kHz: a grating of period p bytes is BYTE_CLOCK_KHZ / p kHz on the screen.
constexpr int64_t BYTE_CLOCK_KHZ = 1000000 / BYTE_NANOSECONDS;
/// The card's multiburst and the gratings pattern's bands, by period in bytes: 0.5, 1, 2 and 4 MHz, and for the
/// pattern also 0.8 and 1.33 MHz, the other even periods between.
constexpr int CARD_PERIODS[] = {16, 8, 4, 2};
constexpr int BAND_PERIODS[] = {16, 10, 8, 6, 4, 2};

int floor_div(int a, int b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

/// Where the patterns sit on the screen, from the raster's timing: its centre, and how many whole cells lie
/// between the centre and each of its edges.
struct Screen {
  /// The column whose left edge holds the raster's centre (or that holds it), the row whose middle does.
  int centre_column = 0, centre_row = 0;
  /// Twice the centre's coordinates (whole numbers: the centre falls on a pixel's edge or middle).
  int64_t twice_centre_column = 0, twice_centre_row = 0;
  int cells_left = 0, cells_right = 0, cells_up = 0, cells_down = 0;
};

Screen work_out_screen() {
  const TvRaster& raster = tv_raster();
  Screen screen;
  screen.centre_column = static_cast<int>(std::floor(raster.centre_column));
  screen.centre_row = static_cast<int>(std::floor(raster.centre_row));
  screen.twice_centre_column = std::lround(2 * raster.centre_column);
  screen.twice_centre_row = std::lround(2 * raster.centre_row);
  screen.cells_left = static_cast<int>(std::lround((raster.centre_column - raster.left) / CELL_COLUMNS));
  screen.cells_right = static_cast<int>(std::lround((raster.right - raster.centre_column) / CELL_COLUMNS));
  screen.cells_up = static_cast<int>(std::lround((raster.centre_row - raster.top) / CELL_ROWS));
  screen.cells_down = static_cast<int>(std::lround((raster.bottom - raster.centre_row) / CELL_ROWS));
  return screen;
}

const Screen& screen() {
  static const Screen placed = work_out_screen();
  return placed;
}

/// The grid cell of a column or a row, counted from the one whose left or top line goes through the centre.
int column_cell(int column) { return floor_div(column - screen().centre_column, CELL_COLUMNS); }
int row_cell(int row) { return floor_div(row - screen().centre_row, CELL_ROWS); }
bool is_grid_column(int column) { return (column - screen().centre_column) % CELL_COLUMNS == 0; }
bool is_grid_row(int row) { return (row - screen().centre_row) % CELL_ROWS == 0; }

Rgb bar_colour(int column) { return BAR_COLOURS[column / BAR_WIDTH]; }

Rgb crosshatch(int column, int row) { return is_grid_column(column) || is_grid_row(row) ? WHITE : BLACK; }

Rgb dots(int column, int row) { return is_grid_column(column) && is_grid_row(row) ? WHITE : BLACK; }

/// Squares of two cells each way, meeting at the centre.
Rgb checkerboard(int column, int row) {
  const int across = floor_div(column - screen().centre_column, 2 * CELL_COLUMNS);
  const int down = floor_div(row - screen().centre_row, 2 * CELL_ROWS);
  return (across + down) % 2 == 0 ? WHITE : BLACK;
}

// The test cards. Their border is the outermost cells of the screen's grid, white and black in turn, counted from
// the nearer edge so that the two cells either side of each centre line make one long block; their circle touches
// the border above and below, round on the screen.

bool in_border(int column, int row) {
  const Screen& s = screen();
  const int across = column_cell(column), down = row_cell(row);
  return across <= -s.cells_left || across >= s.cells_right - 1 || down <= -s.cells_up || down >= s.cells_down - 1;
}

Rgb border_colour(int column, int row) {
  const Screen& s = screen();
  const int across = std::clamp(column_cell(column), -s.cells_left, s.cells_right - 1);
  const int down = std::clamp(row_cell(row), -s.cells_up, s.cells_down - 1);
  const int from_side = std::min(across + s.cells_left, s.cells_right - 1 - across);
  const int from_top = std::min(down + s.cells_up, s.cells_down - 1 - down);
  return (from_side + from_top) % 2 == 0 ? WHITE : BLACK;
}

/// The circle's radius in cells, and in columns and rows: round on the screen, as TV_PIXEL_HEIGHT columns are
/// as wide as TV_PIXEL_WIDTH rows are tall.
int circle_radius_cells() { return std::min(screen().cells_up, screen().cells_down) - 1; }

/// True when the pixel's centre lies inside or on the circle; exact in integers.
bool inside_circle(int column, int row) {
  const Screen& s = screen();
  const int64_t radius_columns = int64_t{circle_radius_cells()} * CELL_COLUMNS;
  const int64_t radius_rows = int64_t{circle_radius_cells()} * CELL_ROWS;
  const int64_t twice_across = 2 * int64_t{column} + 1 - s.twice_centre_column;
  const int64_t twice_down = 2 * int64_t{row} + 1 - s.twice_centre_row;
  return twice_across * twice_across * radius_rows * radius_rows +
             twice_down * twice_down * radius_columns * radius_columns <=
         4 * radius_columns * radius_columns * radius_rows * radius_rows;
}

/// The circle's outline: its own pixels that have a neighbour outside, a line one pixel thick.
bool on_circle(int column, int row) {
  return inside_circle(column, row) &&
         !(inside_circle(column - 1, row) && inside_circle(column + 1, row) && inside_circle(column, row - 1) &&
           inside_circle(column, row + 1));
}

/// The card's inner parts, inside the circle and centred on the screen, each in the cells of the grid: the
/// ident box in the row of cells three above the centre, the bars in the next, the centre cross on black in the
/// two about the centre, the multiburst and its labels in the two below. All are eight cells wide.
constexpr int CARD_PART_CELLS = 8;
constexpr int MULTIBURST_GRATING_COLUMNS = 48;  // three periods of the longest grating, 0.5 MHz

struct CardParts {
  int left = 0, right = 0;  // the columns of the bars, whose first starts on a grid line
  int box_top = 0, box_bottom = 0;
  int bars_top = 0, bars_bottom = 0;
  int cross_top = 0, cross_bottom = 0;
  int gratings_top = 0, gratings_bottom = 0;
  int labels_top = 0, labels_bottom = 0;
};

CardParts work_out_card() {
  const Screen& s = screen();
  CardParts card;
  card.left = s.centre_column - CARD_PART_CELLS / 2 * CELL_COLUMNS;
  card.right = s.centre_column + CARD_PART_CELLS / 2 * CELL_COLUMNS - 1;
  // Each part lies between two grid rows, those excluded.
  const auto between = [&s](int first_cell, int cells, int& top, int& bottom) {
    top = s.centre_row + first_cell * CELL_ROWS + 1;
    bottom = s.centre_row + (first_cell + cells) * CELL_ROWS - 1;
  };
  between(-3, 1, card.box_top, card.box_bottom);
  between(-2, 1, card.bars_top, card.bars_bottom);
  between(-1, 2, card.cross_top, card.cross_bottom);
  between(1, 1, card.gratings_top, card.gratings_bottom);
  between(2, 1, card.labels_top, card.labels_bottom);
  return card;
}

const CardParts& card_parts() {
  static const CardParts parts = work_out_card();
  return parts;
}

/// The text's top row when centred in rows `top` to `bottom`.
int text_top_between(int top, int bottom) { return top + (bottom - top + 1 - GLYPH_ROWS) / 2; }

std::vector<Grating> card_gratings() {
  const CardParts& card = card_parts();
  const int count = static_cast<int>(std::size(CARD_PERIODS));
  const int first = screen().centre_column - count * MULTIBURST_GRATING_COLUMNS / 2;
  std::vector<Grating> gratings;
  for (int i = 0; i < count; ++i) {
    Grating g;
    g.period = CARD_PERIODS[i];
    g.left = first + i * MULTIBURST_GRATING_COLUMNS;
    g.right = g.left + MULTIBURST_GRATING_COLUMNS - 1;
    g.top = card.gratings_top;
    g.bottom = card.gratings_bottom;
    // Only the last label says the unit, as on a broadcast card.
    g.label = grating_label(g.period);
    if (i + 1 < count) g.label.resize(g.label.size() - std::string_view(" MHz").size());
    gratings.push_back(g);
  }
  return gratings;
}

/// The gratings pattern: full-width bands over the rows that both fields show, each a label strip above its
/// grating.
constexpr int BAND_LABEL_ROWS = GLYPH_ROWS + 4;

std::vector<Grating> band_gratings() {
  const TvRaster& raster = tv_raster();
  const int first_row = std::max(raster.first_row[0], raster.first_row[1]);
  const int last_row = std::min(raster.last_row[0], raster.last_row[1]);
  const int count = static_cast<int>(std::size(BAND_PERIODS));
  const int band_rows = (last_row - first_row + 1) / count;
  std::vector<Grating> gratings;
  for (int i = 0; i < count; ++i) {
    Grating g;
    g.period = BAND_PERIODS[i];
    g.left = raster.first_column;
    g.right = raster.last_column;
    g.top = first_row + i * band_rows + BAND_LABEL_ROWS;
    g.bottom = first_row + (i + 1) * band_rows - 1;
    g.label = grating_label(g.period);
    gratings.push_back(g);
  }
  return gratings;
}

Rgb grating_colour(const Grating& g, int column) {
  return (column - g.left) / (g.period / 2) % 2 == 0 ? WHITE : BLACK;
}

/// The colour of the card's pixel before its texts; the ident box and the labels' strip are black. The grid rows
/// between the parts stay, as lines that part them.
Rgb test_card(int column, int row) {
  if (in_border(column, row)) return border_colour(column, row);
  const CardParts& card = card_parts();
  const Screen& s = screen();
  // Inside the grid lines that bound the parts; the bars alone start on the left one.
  const bool within = column > card.left && column <= card.right;
  if (row >= card.bars_top && row <= card.bars_bottom && column >= card.left && column <= card.right) {
    return BAR_COLOURS[(column - card.left) / CELL_COLUMNS];
  }
  if (within && row >= card.box_top && row <= card.box_bottom) return BLACK;
  if (within && row >= card.cross_top && row <= card.cross_bottom) {
    const bool cross = row == s.centre_row || column == s.centre_column;
    return cross ? WHITE : BLACK;
  }
  if (within && row >= card.gratings_top && row <= card.gratings_bottom) {
    static const std::vector<Grating> gratings = card_gratings();
    for (const Grating& g : gratings) {
      if (column >= g.left && column <= g.right) return grating_colour(g, column);
    }
    return BLACK;
  }
  if (within && row >= card.labels_top && row <= card.labels_bottom) return BLACK;
  if (on_circle(column, row)) return WHITE;
  return crosshatch(column, row);
}

/// The circle card: the card's border, grid and circle alone, for geometry.
Rgb circle_card(int column, int row) {
  if (in_border(column, row)) return border_colour(column, row);
  if (on_circle(column, row)) return WHITE;
  return crosshatch(column, row);
}

using PixelRule = std::function<Rgb(int column, int row)>;

void fill(Picture& picture, const PixelRule& rule) {
  for (int row = 0; row < PICTURE_HEIGHT; ++row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      // The row the board never shows is black, as korandel decode writes it back from an image.
      picture.at(column, row) = row < SHOWN_ROWS ? rule(column, row) : BLACK;
    }
  }
}

/// Draws `text` (code page 850) in the console's glyphs, its first glyph's top left at `left`, `top`: `ink` on
/// the glyphs' pixels, `paper` on the others; what falls outside the shown rows is left out.
void draw_text(Picture& picture, std::string_view text, int left, int top, Rgb ink, Rgb paper) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = GLYPH_TABLE[static_cast<uint8_t>(text[i])];
    for (int y = 0; y < GLYPH_ROWS; ++y) {
      for (int x = 0; x < GLYPH_COLUMNS; ++x) {
        const int column = left + static_cast<int>(i) * GLYPH_COLUMNS + x, row = top + y;
        if (column < 0 || column >= PICTURE_WIDTH || row < 0 || row >= SHOWN_ROWS) continue;
        picture.at(column, row) = (glyph[y] & (0x80 >> x)) != 0 ? ink : paper;
      }
    }
  }
}

/// Draws `text` centred on the left edge of column `centre`.
void draw_centred_text(Picture& picture, std::string_view text, int centre, int top, Rgb ink, Rgb paper) {
  draw_text(picture, text, centre - text_width(text.size()) / 2, top, ink, paper);
}

void draw_card(Picture& picture, std::string_view caption) {
  fill(picture, test_card);
  const CardParts& card = card_parts();
  draw_centred_text(picture, caption, screen().centre_column, text_top_between(card.box_top, card.box_bottom),
                    WHITE, BLACK);
  for (const Grating& g : card_gratings()) {
    draw_centred_text(picture, g.label, (g.left + g.right + 1) / 2,
                      text_top_between(card.labels_top, card.labels_bottom), WHITE, BLACK);
  }
}

void draw_gratings(Picture& picture, std::string_view) {
  const std::vector<Grating> gratings = band_gratings();
  fill(picture, [&gratings](int column, int row) {
    for (const Grating& g : gratings) {
      if (row >= g.top && row <= g.bottom && column >= g.left && column <= g.right) return grating_colour(g, column);
    }
    return BLACK;
  });
  for (const Grating& g : gratings) {
    draw_centred_text(picture, g.label, screen().centre_column, text_top_between(g.top - BAND_LABEL_ROWS, g.top - 1),
                      WHITE, BLACK);
  }
}

/// A white rectangle half the screen's width and half its height, centred on it: a quarter of its area.
void draw_window(Picture& picture, std::string_view) {
  const Screen& s = screen();
  const TvRaster& raster = tv_raster();
  const int half_columns = static_cast<int>(std::lround((raster.right - raster.left) / 4));
  const int half_rows = static_cast<int>(std::lround((raster.bottom - raster.top) / 4));
  fill(picture, [&](int column, int row) {
    const bool inside = column >= s.centre_column - half_columns && column < s.centre_column + half_columns &&
                        std::abs(row - s.centre_row) <= half_rows;
    return inside ? WHITE : BLACK;
  });
}

/// The action-safe and title-safe rectangles, each a line on the pixels just inside its edges, where the
/// raster's timing puts them; each labelled with its margin, on its top line (action) or its bottom line (title)
/// so that the labels stay apart.
void draw_safe_areas(Picture& picture, std::string_view) {
  const TvRaster& raster = tv_raster();
  struct Area {
    double margin;
    const char* label;
    bool label_on_top;
    int left = 0, right = 0, top = 0, bottom = 0;
  } areas[] = {{ACTION_SAFE_MARGIN, "5 %", true}, {TITLE_SAFE_MARGIN, "10 %", false}};
  for (Area& a : areas) {
    const double across = a.margin * (raster.right - raster.left), down = a.margin * (raster.bottom - raster.top);
    a.left = static_cast<int>(std::ceil(raster.left + across));
    a.right = static_cast<int>(std::floor(raster.right - across)) - 1;
    a.top = static_cast<int>(std::ceil(raster.top + down));
    a.bottom = static_cast<int>(std::floor(raster.bottom - down)) - 1;
  }
  fill(picture, [&areas](int column, int row) {
    for (const Area& a : areas) {
      const bool across = column >= a.left && column <= a.right, down = row >= a.top && row <= a.bottom;
      if ((across && (row == a.top || row == a.bottom)) || (down && (column == a.left || column == a.right))) {
        return WHITE;
      }
    }
    return BLACK;
  });
  for (const Area& a : areas) {
    // A black column either side of the label parts it from its line.
    const std::string text = cp850(std::string(" ") + a.label + " ");
    const int line = a.label_on_top ? a.top : a.bottom;
    draw_centred_text(picture, text, screen().centre_column, line - GLYPH_ROWS / 2, WHITE, BLACK);
  }
}

struct PatternDefinition {
  const char* name;
  const char* description;  // written readably; listed in code page 850
  bool takes_caption;
  std::function<void(Picture&, std::string_view caption)> draw;
};

std::function<void(Picture&, std::string_view)> ruled(PixelRule rule) {
  return [rule](Picture& picture, std::string_view) { fill(picture, rule); };
}

std::function<void(Picture&, std::string_view)> field(Rgb colour) {
  return ruled([colour](int, int) { return colour; });
}

const std::vector<PatternDefinition>& definitions() {
  static const std::vector<PatternDefinition> list = {
      {"bars", "huit barres : blanc, jaune, cyan, vert, magenta, rouge, bleu, noir", false,
       ruled([](int column, int) { return bar_colour(column); })},
      {"crosshatch", "quadrillage de carrés, lignes au centre de l'écran (géométrie)", false, ruled(crosshatch)},
      {"dots", "points aux croisements du quadrillage (convergence)", false, ruled(dots)},
      {"checkerboard", "damier de carrés noirs et blancs centré sur l'écran", false, ruled(checkerboard)},
      {"circle", "cercle rond centré, quadrillage, bordure crénelée (géométrie)", false, ruled(circle_card)},
      {"card", "mire : cercle, barres, croix, fréquences de 0,5 à 4 MHz, texte", true, draw_card},
      {"gratings", "réseaux de 0,5 à 4 MHz sur toute la largeur (netteté)", false, draw_gratings},
      {"window", "fenêtre blanche d'un quart de l'écran (niveau du blanc)", false, draw_window},
      {"safe-areas", "zones de sécurité : action (5 %) et titre (10 %)", false, draw_safe_areas},
      {"red", "champ rouge uni (pureté)", false, field(RED)},
      {"green", "champ vert uni (pureté)", false, field(GREEN)},
      {"blue", "champ bleu uni (pureté)", false, field(BLUE)},
      {"white", "champ blanc uni", false, field(WHITE)},
      {"black", "champ noir uni (niveau du noir)", false, field(BLACK)},
  };
  return list;
}

const PatternDefinition* find_definition(std::string_view name) {
  const auto& list = definitions();
  const auto found = std::find_if(list.begin(), list.end(), [name](const auto& d) { return name == d.name; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

const std::vector<TestPattern>& test_patterns() {
  static const std::vector<TestPattern> list = [] {
    std::vector<TestPattern> patterns;
    for (const PatternDefinition& d : definitions()) patterns.push_back({d.name, cp850(d.description), d.takes_caption});
    return patterns;
  }();
  return list;
}

int text_width(size_t characters) { return static_cast<int>(characters) * GLYPH_COLUMNS; }

int caption_capacity() {
  // The box's inside, less a black column either side of the text.
  const CardParts& card = card_parts();
  return (card.right - card.left - 2) / GLYPH_COLUMNS;
}

PatternRefusal caption_refusal(std::string_view caption) {
  for (const char byte : caption) {
    const auto value = static_cast<uint8_t>(byte);
    if (value < 0x20 || value == 0x7F) return PatternRefusal::caption_not_drawable;
  }
  if (caption.size() > static_cast<size_t>(caption_capacity())) return PatternRefusal::caption_too_long;
  return PatternRefusal::none;
}

PatternRefusal draw_test_pattern(std::string_view name, const std::optional<std::string>& caption, Picture& picture) {
  const PatternDefinition* definition = find_definition(name);
  if (definition == nullptr) return PatternRefusal::unknown_name;
  if (caption && !definition->takes_caption) return PatternRefusal::caption_not_taken;
  const std::string_view shown = caption ? std::string_view(*caption) : DEFAULT_CAPTION;
  if (const PatternRefusal refusal = caption_refusal(shown); refusal != PatternRefusal::none) return refusal;
  definition->draw(picture, shown);
  return PatternRefusal::none;
}

bool make_test_pattern(std::string_view name, Picture& picture) {
  return draw_test_pattern(name, std::nullopt, picture) == PatternRefusal::none;
}

std::vector<Grating> pattern_gratings(std::string_view name) {
  if (name == "card") return card_gratings();
  if (name == "gratings") return band_gratings();
  return {};
}

std::string grating_label(int period) {
  // Hundredths of a MHz, rounded to the nearest; then the whole MHz and the decimals that are not zero.
  const int64_t hundredths = (BYTE_CLOCK_KHZ + int64_t{period} * 5) / (int64_t{period} * 10);
  std::string text = std::to_string(hundredths / 100);
  const int64_t fraction = hundredths % 100;
  if (fraction != 0) {
    text += ',';
    text += fraction % 10 != 0 ? std::to_string(100 + fraction).substr(1) : std::to_string(fraction / 10);
  }
  text += " MHz";
  return text;
}
