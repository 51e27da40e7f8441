#include "pictures/test_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "console/cp850.h"

namespace {

// What the board shows: 400 columns, rows 0 to 286; row 287 never reaches it.
constexpr int WIDTH = 400, HEIGHT = 288, SHOWN = 287, LAST = 286, CENTRE_ROW = 143;

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255},
    YELLOW{255, 255, 0}, CYAN{0, 255, 255}, MAGENTA{255, 0, 255};

const char* const NAMES[] = {"bars", "crosshatch", "dots",  "checkerboard", "circle",
                             "red",  "green",      "blue",  "white",        "black"};

Picture pattern(const std::string& name) {
  Picture picture;
  EXPECT_TRUE(make_test_pattern(name, picture)) << name;
  return picture;
}

bool is_white(const Picture& p, int column, int row) { return p.at(column, row) == WHITE; }

/// The columns (or rows) white over the whole shown picture: the lines.
std::vector<int> white_columns(const Picture& p) {
  std::vector<int> columns;
  for (int c = 0; c < WIDTH; ++c) {
    bool all = true;
    for (int r = 0; r < SHOWN && all; ++r) all = is_white(p, c, r);
    if (all) columns.push_back(c);
  }
  return columns;
}

std::vector<int> white_rows(const Picture& p) {
  std::vector<int> rows;
  for (int r = 0; r < SHOWN; ++r) {
    bool all = true;
    for (int c = 0; c < WIDTH && all; ++c) all = is_white(p, c, r);
    if (all) rows.push_back(r);
  }
  return rows;
}

std::vector<int> gaps(const std::vector<int>& lines) {
  std::vector<int> result;
  for (size_t i = 1; i < lines.size(); ++i) result.push_back(lines[i] - lines[i - 1]);
  return result;
}

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(TestPatterns, ListsTheNamesInOrderEachWithOneLineOfFrench) {
  const auto& list = test_patterns();
  ASSERT_EQ(list.size(), std::size(NAMES));
  size_t longest_name = 0;
  for (const TestPattern& p : list) longest_name = std::max(longest_name, p.name.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, NAMES[i]);
    const std::string& text = list[i].description;
    EXPECT_GE(text.size(), 10u) << list[i].name;
    // One line that fits on 80 columns after the names, in code page 850 (no unconvertible character).
    EXPECT_LE(longest_name + 2 + text.size(), 80u) << list[i].name;
    EXPECT_EQ(text.find('\n'), std::string::npos) << list[i].name;
    EXPECT_EQ(text.find('?'), std::string::npos) << list[i].name;
  }
}

TEST(TestPatterns, DescriptionsAreCodePage850) {
  const auto& list = test_patterns();
  // "centré" and "pureté" carry é as byte 0x82, the × of the checkerboard's count is 0x9E.
  struct Case {
    size_t index;
    const char* bytes;
  } cases[] = {{4, "centr\x82"}, {5, "puret\x82"}, {3, "10 \x9e 7"}};
  for (const Case& c : cases) {
    EXPECT_NE(list[c.index].description.find(c.bytes), std::string::npos) << list[c.index].name;
    EXPECT_EQ(cp850(cp850_to_utf8(list[c.index].description)), list[c.index].description);
  }
}

TEST(TestPatterns, UnknownNamesAreRefusedAndLeaveThePictureAlone) {
  for (const char* name : {"", "Bars", "BARS", "bar", "bars ", " bars", "grey", "circle\n", "--list"}) {
    Picture picture;
    picture.at(7, 9) = MAGENTA;
    const Picture before = picture;
    EXPECT_FALSE(make_test_pattern(name, picture)) << '"' << name << '"';
    EXPECT_TRUE(picture.pixels == before.pixels) << '"' << name << '"';
  }
}

TEST(TestPatterns, EveryPatternUsesOnlyTheEightColoursAndLeavesTheUnshownRowBlack) {
  for (const char* name : NAMES) {
    Picture picture;
    std::fill(picture.pixels.begin(), picture.pixels.end(), Rgb{1, 2, 3});  // anything left undrawn shows
    ASSERT_TRUE(make_test_pattern(name, picture)) << name;
    for (int r = 0; r < HEIGHT; ++r) {
      for (int c = 0; c < WIDTH; ++c) {
        const Rgb& px = picture.at(c, r);
        for (uint8_t component : {px.red, px.green, px.blue}) {
          ASSERT_TRUE(component == 0 || component == 255) << name << " at " << c << "," << r;
        }
      }
    }
    for (int c = 0; c < WIDTH; ++c) ASSERT_EQ(picture.at(c, SHOWN), BLACK) << name << " column " << c;
  }
}

TEST(TestPatterns, FullFieldsFillEveryShownPixel) {
  struct Case {
    const char* name;
    Rgb colour;
  } cases[] = {{"red", RED}, {"green", GREEN}, {"blue", BLUE}, {"white", WHITE}, {"black", BLACK}};
  for (const Case& k : cases) {
    const Picture p = pattern(k.name);
    for (int r = 0; r < SHOWN; ++r) {
      for (int c = 0; c < WIDTH; ++c) ASSERT_EQ(p.at(c, r), k.colour) << k.name << " at " << c << "," << r;
    }
  }
}

TEST(TestPatterns, BarsAreEightBarsOfFiftyColumnsInBroadcastOrder) {
  struct Bar {
    int first, last;
    Rgb colour;
  } bars[] = {{0, 49, WHITE},      {50, 99, YELLOW}, {100, 149, CYAN}, {150, 199, GREEN},
              {200, 249, MAGENTA}, {250, 299, RED},  {300, 349, BLUE}, {350, 399, BLACK}};
  const Picture p = pattern("bars");
  for (const Bar& bar : bars) {
    for (int r = 0; r < SHOWN; ++r) {
      for (int c = bar.first; c <= bar.last; ++c) ASSERT_EQ(p.at(c, r), bar.colour) << c << "," << r;
    }
  }
}

// The lines of the crosshatch and of the test card's background, as seen on the crosshatch itself.
struct Grid {
  std::vector<int> columns, rows;
};

Grid crosshatch_grid() {
  const Picture p = pattern("crosshatch");
  return {white_columns(p), white_rows(p)};
}

TEST(TestPatterns, CrosshatchIsWhiteExactlyOnItsLinesAndBlackElsewhere) {
  const Picture p = pattern("crosshatch");
  const Grid grid = crosshatch_grid();
  ASSERT_FALSE(grid.columns.empty());
  ASSERT_FALSE(grid.rows.empty());
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      const bool on_line = contains(grid.columns, c) || contains(grid.rows, r);
      ASSERT_EQ(p.at(c, r), on_line ? WHITE : BLACK) << c << "," << r;
    }
  }
}

TEST(TestPatterns, CrosshatchLinesAreOnePixelWideEvenlySpacedAndAtTheEdgesAndCentre) {
  const Grid grid = crosshatch_grid();
  struct Case {
    const char* what;
    const std::vector<int>& lines;
    std::vector<int> required;   // the edges and the centre
    std::vector<int> forbidden;  // next to them
    int step;
  } cases[] = {
      // 400 columns: the edges 0 and 399, the centre line on 200 (the centre itself lies between 199 and 200).
      {"columns", grid.columns, {0, 200, 399}, {1, 199, 201, 398}, 20},
      // 287 shown rows: the edges 0 and 286, the centre row 143.
      {"rows", grid.rows, {0, CENTRE_ROW, LAST}, {1, 142, 144, 285}, 13},
  };
  for (const Case& k : cases) {
    for (int line : k.required) EXPECT_TRUE(contains(k.lines, line)) << k.what << " " << line;
    for (int line : k.forbidden) EXPECT_FALSE(contains(k.lines, line)) << k.what << " " << line;
    for (int gap : gaps(k.lines)) EXPECT_GT(gap, 1) << k.what << ": two lines side by side";
    // Even spacing; the only exception is the cell right of the column centre line, one column narrower.
    const std::vector<int> g = gaps(k.lines);
    for (size_t i = 0; i < g.size(); ++i) {
      const bool right_of_centre_line = std::string(k.what) == "columns" && k.lines[i] == 200;
      EXPECT_EQ(g[i], right_of_centre_line ? k.step - 1 : k.step) << k.what << " after " << k.lines[i];
    }
  }
  EXPECT_EQ(grid.columns.size(), 21u);
  EXPECT_EQ(grid.rows.size(), 23u);
}

// Mirror checks: how a pattern's pixel compares with its mirror image about the centre (between columns 199
// and 200; row 143).
enum class Mirror { SAME, INVERTED };

Rgb inverted(const Rgb& colour) {
  return {static_cast<uint8_t>(255 - colour.red), static_cast<uint8_t>(255 - colour.green),
          static_cast<uint8_t>(255 - colour.blue)};
}

void expect_mirrored_left_right(const Picture& p, Mirror mirror, const std::function<bool(int, int)>& skip,
                                const std::string& what) {
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      if (skip(c, r)) continue;
      const Rgb other = p.at(WIDTH - 1 - c, r);
      ASSERT_EQ(p.at(c, r), mirror == Mirror::SAME ? other : inverted(other)) << what << " at " << c << "," << r;
    }
  }
}

void expect_mirrored_top_bottom(const Picture& p, Mirror mirror, const std::string& what) {
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      const Rgb other = p.at(c, LAST - r);
      ASSERT_EQ(p.at(c, r), mirror == Mirror::SAME ? other : inverted(other)) << what << " at " << c << "," << r;
    }
  }
}

bool centre_line_pair(int c, int) { return c == 199 || c == 200; }
bool nothing(int, int) { return false; }
bool card_band(int, int r) { return std::abs(r - CENTRE_ROW) <= 26; }
bool card_band_or_centre_line(int c, int r) { return card_band(c, r) || centre_line_pair(c, r); }

TEST(TestPatterns, PatternsAreSymmetricAboutTheCentre) {
  struct Case {
    const char* name;
    Mirror left_right;
    std::function<bool(int, int)> skip;  // pixels left out of the left-right check
    Mirror top_bottom;
  } cases[] = {
      // Everything pairs off about the centre but the centre line on column 200, whose mirror would be 199.
      {"crosshatch", Mirror::SAME, centre_line_pair, Mirror::SAME},
      {"dots", Mirror::SAME, centre_line_pair, Mirror::SAME},
      // Ten squares across: the centre is a boundary between a white and a black square.
      {"checkerboard", Mirror::INVERTED, nothing, Mirror::SAME},
      // The bars of the band go white to black left to right; only they and the centre line break the mirror.
      {"circle", Mirror::SAME, card_band_or_centre_line, Mirror::SAME},
  };
  for (const Case& k : cases) {
    const Picture p = pattern(k.name);
    expect_mirrored_left_right(p, k.left_right, k.skip, k.name);
    expect_mirrored_top_bottom(p, k.top_bottom, k.name);
  }
}

TEST(TestPatterns, DotsSitExactlyOnTheCrosshatchCrossings) {
  const Picture p = pattern("dots");
  const Grid grid = crosshatch_grid();
  int lit = 0;
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      const bool crossing = contains(grid.columns, c) && contains(grid.rows, r);
      ASSERT_EQ(p.at(c, r), crossing ? WHITE : BLACK) << c << "," << r;
      lit += crossing;
    }
  }
  EXPECT_EQ(lit, 21 * 23);
  for (auto [c, r] : {std::pair{0, 0}, {399, 0}, {0, LAST}, {399, LAST}, {200, CENTRE_ROW}}) {
    EXPECT_EQ(p.at(c, r), WHITE) << c << "," << r;
  }
}

TEST(TestPatterns, CheckerboardSquaresChangeColourOnlyAtTheirEdges) {
  const Picture p = pattern("checkerboard");
  // Ten squares of 40 columns across, seven of 41 rows down: the shown picture exactly.
  std::set<int> column_edges, row_edges;
  for (int c = 40; c < WIDTH; c += 40) column_edges.insert(c);
  for (int r = 41; r < SHOWN; r += 41) row_edges.insert(r);
  EXPECT_EQ(p.at(0, 0), WHITE);
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      ASSERT_TRUE(p.at(c, r) == WHITE || p.at(c, r) == BLACK) << c << "," << r;
      if (c > 0) {
        ASSERT_EQ(p.at(c, r) != p.at(c - 1, r), column_edges.count(c) == 1) << c << "," << r;
      }
      if (r > 0) {
        ASSERT_EQ(p.at(c, r) != p.at(c, r - 1), row_edges.count(r) == 1) << c << "," << r;
      }
    }
  }
}

// The test card's own circle, as opposed to the grid, the border and the band under it.
bool in_card_border(int c, int r) { return c < 20 || c > 379 || r < 13 || r > 273; }

TEST(TestPatterns, TestCardBorderIsOneGridCellOfWhiteAndBlackBlocks) {
  const Picture p = pattern("circle");
  // Along the top the blocks change every 20 columns but at the centre, where two meet as one (a border that
  // mirrors about the centre); down the sides every 13 rows, and about row 143, the centre, which is a mark
  // one row high.
  std::set<int> column_edges, row_edges;
  for (int c = 20; c < WIDTH; c += 20) {
    if (c != 200) column_edges.insert(c);
  }
  for (int k = 1; k <= 11; ++k) row_edges.insert(13 * k);
  for (int r = 144; r <= 274; r += 13) row_edges.insert(r);
  EXPECT_EQ(p.at(0, 0), WHITE);
  EXPECT_EQ(p.at(20, 0), BLACK);
  EXPECT_EQ(p.at(0, 13), BLACK);
  for (int c = 1; c < WIDTH; ++c) {
    ASSERT_EQ(p.at(c, 0) != p.at(c - 1, 0), column_edges.count(c) == 1) << "top, column " << c;
  }
  for (int r = 1; r < SHOWN; ++r) {
    ASSERT_EQ(p.at(0, r) != p.at(0, r - 1), row_edges.count(r) == 1) << "left side, row " << r;
  }
  // Each block is whole: a pixel of the border has the colour of the outer edge beside it.
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      if (!in_card_border(c, r)) continue;
      ASSERT_TRUE(p.at(c, r) == WHITE || p.at(c, r) == BLACK) << c << "," << r;
      const bool side = c < 20 || c > 379;
      const Rgb edge = side ? p.at(c < 20 ? 0 : WIDTH - 1, r) : p.at(c, r < 13 ? 0 : LAST);
      ASSERT_EQ(p.at(c, r), edge) << c << "," << r;
    }
  }
  // Just inside the border, off the grid lines, the background is black again.
  for (auto [c, r] : {std::pair{21, 50}, {378, 50}, {30, 14}, {30, 272}}) {
    EXPECT_EQ(p.at(c, r), BLACK) << c << "," << r;
  }
}

TEST(TestPatterns, TestCardBandCarriesEightEqualBarsInsideTheBorder) {
  const Picture card = pattern("circle");
  const Picture grid = pattern("crosshatch");
  // The band: rows 117 to 169, two grid cells either side of the centre row. Its bars are 44 columns each,
  // columns 24 to 375, with four black columns between them and the border on either side.
  const Rgb colours[] = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};
  auto band_colour = [&colours](int c) { return c < 24 || c > 375 ? BLACK : colours[(c - 24) / 44]; };
  for (int r = 0; r < SHOWN; ++r) {
    const bool band = r >= 117 && r <= 169;
    for (int c = 0; c < WIDTH; ++c) {
      if (in_card_border(c, r)) continue;
      const Rgb expected = band ? band_colour(c) : grid.at(c, r);
      // The circle's outline is white over either, and black over the white bar.
      const bool circle_here = (c >= 60 && c <= 90) || (c >= 309 && c <= 339);
      if (card.at(c, r) != expected && (circle_here || !band) && card.at(c, r) == (expected == WHITE ? BLACK : WHITE)) {
        continue;
      }
      ASSERT_EQ(card.at(c, r), expected) << c << "," << r;
    }
  }
  // The band's ends meet the border's blocks across a black gap.
  for (int r = 117; r <= 169; ++r) {
    for (int c : {20, 23, 376, 379}) EXPECT_EQ(card.at(c, r), BLACK) << c << "," << r;
    EXPECT_EQ(card.at(24, r), WHITE) << r;
  }
}

// The pixels of the card that neither the border, the grid nor the band explains: the circle's, white but black
// across the white bar (columns 24 to 67 of the band).
std::vector<std::pair<int, int>> circle_pixels(const Picture& card) {
  const Picture grid = pattern("crosshatch");
  std::vector<std::pair<int, int>> pixels;
  for (int r = 0; r < SHOWN; ++r) {
    const bool band = r >= 117 && r <= 169;
    for (int c = 0; c < WIDTH; ++c) {
      if (in_card_border(c, r)) continue;
      const bool white_bar = band && c >= 24 && c <= 67;
      if (white_bar ? card.at(c, r) != BLACK : !is_white(card, c, r) || (!band && is_white(grid, c, r))) continue;
      pixels.emplace_back(c, r);
    }
  }
  return pixels;
}

TEST(TestPatterns, TestCardCircleIsCentredAndRoundOnA43Screen) {
  const Picture card = pattern("circle");
  const auto pixels = circle_pixels(card);
  ASSERT_GT(pixels.size(), 500u);
  // Centre (199.5, 143); half-height 126 rows, half-width 136.5 columns: 13/12 of it, since a pixel is 12/13 as
  // wide as it is tall on the screen. Taken at the pixels' centres, the outline reaches rows 18 and 268 (row 17
  // would need a pixel centre on column 199.5) and columns 63 and 336.
  const double cx = 199.5, cy = CENTRE_ROW, rx = 136.5, ry = 126;
  int top = SHOWN, bottom = -1, left = WIDTH, right = -1;
  for (auto [c, r] : pixels) {
    const double rho = std::hypot((c - cx) / rx, (r - cy) / ry);
    ASSERT_LE(rho, 1.0 + 1e-12) << c << "," << r;
    ASSERT_GT(rho, 1.0 - 1.5 / ry) << c << "," << r << ": not on the outline";
    top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c), right = std::max(right, c);
  }
  EXPECT_EQ(top, 18);
  EXPECT_EQ(bottom, 268);
  EXPECT_EQ(left, 63);
  EXPECT_EQ(right, 336);
  // No gap: every point of the ellipse has a white pixel of the card next to it.
  for (int step = 0; step < 720; ++step) {
    const double angle = step * std::numbers::pi / 360;
    const int c = static_cast<int>(std::lround(cx + rx * std::cos(angle)));
    const int r = static_cast<int>(std::lround(cy + ry * std::sin(angle)));
    bool near = false;
    for (int dc = -1; dc <= 1; ++dc) {
      for (int dr = -1; dr <= 1; ++dr) near = near || is_white(card, c + dc, r + dr);
    }
    EXPECT_TRUE(near) << "angle step " << step << " at " << c << "," << r;
  }
}

TEST(TestPatterns, TestCardCircleIsOnePixelThick) {
  const Picture card = pattern("circle");
  const auto pixels = circle_pixels(card);
  const Grid grid = crosshatch_grid();
  // Along rows 40 to 100, above the band and off the grid rows, the circle crosses each row in exactly two
  // short runs, one either side of the centre, that mirror each other (rows where a grid line touches the run
  // and hides part of it are left out).
  int rows_checked = 0;
  for (int r = 40; r <= 100; ++r) {
    if (contains(grid.rows, r)) continue;
    std::vector<int> left, right;
    for (auto [c, row] : pixels) {
      if (row == r) (c < 200 ? left : right).push_back(c);
    }
    ASSERT_EQ(left.empty(), right.empty()) << r;
    const bool hidden = left.empty() || contains(grid.columns, left.front() - 1) ||
                        contains(grid.columns, left.back() + 1);
    if (hidden) continue;
    ++rows_checked;
    EXPECT_EQ(left.back() - left.front() + 1, static_cast<int>(left.size())) << r << ": one run";
    EXPECT_LE(left.size(), 3u) << r;
    ASSERT_EQ(right.size(), left.size()) << r;
    EXPECT_EQ(right.front(), WIDTH - 1 - left.back()) << r;
  }
  EXPECT_GT(rows_checked, 30);
}

}  // namespace
