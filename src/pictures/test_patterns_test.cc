#include "pictures/test_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "console/cp850.h"
#include "console/glyphs.h"
#include "eprom/image.h"
#include "eprom/tv_view.h"

namespace {

// What the board shows: 400 columns, rows 0 to 286; row 287 never reaches it.
constexpr int WIDTH = 400, HEIGHT = 288, SHOWN = 287;

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255},
    YELLOW{255, 255, 0}, CYAN{0, 255, 255}, MAGENTA{255, 0, 255};

const char* const NAMES[] = {"bars",       "crosshatch", "dots",  "checkerboard", "circle", "card", "gratings",
                             "window",     "safe-areas", "red",   "green",        "blue",   "white", "black"};

// The screen, from the standard's timing: a byte every 0.125 us from the line's sync, the picture's first byte
// 100 (12.5 us), the visible line from 10.5 us to 62.5 us on 768 view columns; 576 visible lines, the view's
// centre at (384, 288). A picture pixel is 0.125 / 52 x 768 view columns wide and two view rows high.
constexpr double BYTE_US = 0.125, VISIBLE_START_US = 10.5, VISIBLE_US = 52, VIEW_WIDTH = 768, VIEW_HEIGHT = 576;
constexpr double PIXEL_VIEW_WIDTH = BYTE_US / VISIBLE_US * VIEW_WIDTH, CENTRE_X = 384, CENTRE_Y = 288;
// Picture column c's left edge on the view.
double view_x(double column) { return ((100 + column) * BYTE_US - VISIBLE_START_US) / VISIBLE_US * VIEW_WIDTH; }

Picture pattern(const std::string& name) {
  Picture picture;
  EXPECT_TRUE(make_test_pattern(name, picture)) << name;
  return picture;
}

bool is_white(const Picture& p, int column, int row) { return p.at(column, row) == WHITE; }

// The pattern as the television shows it (both pictures the pattern), in linear light of the red component.
struct Light {
  std::vector<double> light = std::vector<double>(static_cast<size_t>(VIEW_WIDTH * VIEW_HEIGHT));
  double at(int x, int y) const { return light[static_cast<size_t>(y) * 768 + static_cast<size_t>(x)]; }
};

Light seen(const Picture& picture) {
  const std::vector<uint8_t> rgb = tv_view_of_image(ConstImageSpan(build_image(picture, picture)), {});
  Light view;
  for (size_t i = 0; i < view.light.size(); ++i) {
    const double v = rgb[i * 3] / 255.0;
    view.light[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return view;
}

// The lines that cross a view row (or column): each run of lit pixels, its centre of light (pixel centres at
// x + 0.5) and its light, which is its width in view pixels.
struct LightRun {
  double centre = 0, light = 0;
};

std::vector<LightRun> runs(const std::function<double(int)>& light_at, int count) {
  std::vector<LightRun> found;
  double sum = 0, moment = 0;
  for (int i = 0; i <= count; ++i) {
    const double l = i < count ? light_at(i) : 0;
    if (l > 0.001) {
      sum += l;
      moment += l * (i + 0.5);
    } else if (sum > 0) {
      found.push_back({moment / sum, sum});
      sum = moment = 0;
    }
  }
  return found;
}

std::vector<LightRun> along_row(const Light& view, int y) {
  return runs([&](int x) { return view.at(x, y); }, 768);
}
std::vector<LightRun> along_column(const Light& view, int x) {
  return runs([&](int y) { return view.at(x, y); }, 576);
}

std::vector<double> centres(const std::vector<LightRun>& found) {
  std::vector<double> result;
  for (const LightRun& run : found) result.push_back(run.centre);
  return result;
}

// The gaps between consecutive centres, but for the outermost, which the picture's edge may cut.
std::vector<double> inner_gaps(const std::vector<double>& at) {
  std::vector<double> gaps;
  for (size_t i = 2; i + 1 < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
  return gaps;
}

double nearest(const std::vector<double>& at, double target) {
  double best = at.at(0);
  for (double value : at) best = std::abs(value - target) < std::abs(best - target) ? value : best;
  return best;
}

// The view row (or, with `rows` false, column) from `from` to `to` with the least light: one that no line of a
// grid crosses.
int darkest(const Light& view, bool rows, int from, int to) {
  int best = from;
  double least = 1e300;
  for (int i = from; i < to; ++i) {
    double sum = 0;
    for (int j = 0; j < (rows ? 768 : 576); ++j) sum += rows ? view.at(j, i) : view.at(i, j);
    if (sum < least) least = sum, best = i;
  }
  return best;
}

// Where `text` (code page 850) is drawn in `ink` in the console's glyphs, each glyph's pixels ink and the others
// not: the top left corners of its first glyph.
std::vector<std::pair<int, int>> find_text(const Picture& p, std::string_view text, Rgb ink = WHITE) {
  std::vector<std::pair<int, int>> found;
  const int width = static_cast<int>(text.size()) * 8;
  for (int top = 0; top + 16 <= SHOWN; ++top) {
    for (int left = 0; left + width <= WIDTH; ++left) {
      bool match = true;
      for (int y = 0; y < 16 && match; ++y) {
        for (int x = 0; x < width && match; ++x) {
          const bool bit = (GLYPH_TABLE[static_cast<uint8_t>(text[static_cast<size_t>(x / 8)])][y] & (0x80 >> (x % 8))) != 0;
          match = (p.at(left + x, top + y) == ink) == bit;
        }
      }
      if (match) found.emplace_back(left, top);
    }
  }
  return found;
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
    // Only the card shows a caption.
    EXPECT_EQ(list[i].takes_caption, list[i].name == "card") << list[i].name;
  }
}

TEST(TestPatterns, DescriptionsAreCodePage850) {
  const auto& list = test_patterns();
  // "centré" and "pureté" carry é as byte 0x82, "écran" too.
  struct Case {
    size_t index;
    const char* bytes;
  } cases[] = {{4, "centr\x82"}, {9, "puret\x82"}, {1, "l'\x82" "cran"}};
  for (const Case& c : cases) {
    EXPECT_NE(list[c.index].description.find(c.bytes), std::string::npos) << list[c.index].name;
    EXPECT_EQ(cp850(cp850_to_utf8(list[c.index].description)), list[c.index].description);
  }
}

TEST(TestPatterns, RefusalsLeaveThePictureAlone) {
  const std::string too_long(static_cast<size_t>(caption_capacity()) + 1, 'A');
  struct Case {
    std::string name;
    std::optional<std::string> caption;
    PatternRefusal refusal;
  } cases[] = {
      {"", std::nullopt, PatternRefusal::unknown_name},
      {"Bars", std::nullopt, PatternRefusal::unknown_name},
      {"bars ", std::nullopt, PatternRefusal::unknown_name},
      {"circle\n", std::nullopt, PatternRefusal::unknown_name},
      {"--list", std::nullopt, PatternRefusal::unknown_name},
      {"bars", "F6ABC", PatternRefusal::caption_not_taken},
      {"circle", "", PatternRefusal::caption_not_taken},
      {"card", too_long, PatternRefusal::caption_too_long},
      {"card", "F6\tABC", PatternRefusal::caption_not_drawable},
      {"card", "F6ABC\n", PatternRefusal::caption_not_drawable},
      {"card", std::string("A\x7f"), PatternRefusal::caption_not_drawable},
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.at(7, 9) = MAGENTA;
    const Picture before = picture;
    EXPECT_EQ(draw_test_pattern(c.name, c.caption, picture), c.refusal) << '"' << c.name << '"';
    EXPECT_TRUE(picture.pixels == before.pixels) << '"' << c.name << '"';
  }
  EXPECT_FALSE(make_test_pattern("grey", *std::make_unique<Picture>()));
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

// The crosshatch's lines as the picture holds them: the columns and rows white from edge to edge.
struct Grid {
  std::vector<int> columns, rows;
};

Grid grid_of(const Picture& p) {
  Grid grid;
  for (int c = 0; c < WIDTH; ++c) {
    bool all = true;
    for (int r = 0; r < SHOWN && all; ++r) all = is_white(p, c, r);
    if (all) grid.columns.push_back(c);
  }
  for (int r = 0; r < SHOWN; ++r) {
    bool all = true;
    for (int c = 0; c < WIDTH && all; ++c) all = is_white(p, c, r);
    if (all) grid.rows.push_back(r);
  }
  return grid;
}

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(TestPatterns, CrosshatchAndDotsAreWhiteExactlyOnTheLinesAndTheirCrossings) {
  const Picture hatch = pattern("crosshatch"), dots = pattern("dots");
  const Grid grid = grid_of(hatch);
  ASSERT_GT(grid.columns.size(), 10u);
  ASSERT_GT(grid.rows.size(), 8u);
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      const bool column = contains(grid.columns, c), row = contains(grid.rows, r);
      ASSERT_EQ(hatch.at(c, r), column || row ? WHITE : BLACK) << c << "," << r;
      ASSERT_EQ(dots.at(c, r), column && row ? WHITE : BLACK) << c << "," << r;
    }
  }
  for (size_t i = 1; i < grid.columns.size(); ++i) EXPECT_GT(grid.columns[i] - grid.columns[i - 1], 1);
  for (size_t i = 1; i < grid.rows.size(); ++i) EXPECT_GT(grid.rows[i] - grid.rows[i - 1], 1);
}

// A grid as the screen shows it: its cells square within 1 %, a line through the raster's centre each way within
// a view pixel, and the outermost lines within a cell of the picture's shown edges.
void expect_square_grid_about_the_centre(const Picture& picture, const std::string& what) {
  SCOPED_TRACE(what);
  const Light view = seen(picture);
  const std::vector<double> xs = centres(along_row(view, darkest(view, true, 100, 476)));
  const std::vector<double> ys = centres(along_column(view, darkest(view, false, 100, 668)));
  ASSERT_GT(xs.size(), 6u);
  ASSERT_GT(ys.size(), 6u);
  const std::vector<double> across = inner_gaps(xs), down = inner_gaps(ys);
  const double cell_width = across.at(0), cell_height = down.at(0);
  for (double gap : across) EXPECT_NEAR(gap, cell_width, 0.01 * cell_width);
  for (double gap : down) EXPECT_NEAR(gap, cell_height, 0.01 * cell_height);
  EXPECT_NEAR(cell_width / cell_height, 1, 0.01);
  EXPECT_NEAR(nearest(xs, CENTRE_X), CENTRE_X, 1);
  EXPECT_NEAR(nearest(ys, CENTRE_Y), CENTRE_Y, 1);
  // The picture's shown part: from its first byte's edge to the view's right; from view row 0 to its last row's
  // lines (block 1's row 286 on line 306, block 2's on 618: view rows 566 and 565).
  EXPECT_LT(xs.front() - view_x(0), cell_width);
  EXPECT_LT(view_x(WIDTH) - xs.back(), cell_width);
  EXPECT_LT(ys.front(), cell_height);
  EXPECT_LT(567 - ys.back(), cell_height);
}

TEST(TestPatterns, GridsAreSquareOnTheScreenWithLinesThroughItsCentre) {
  expect_square_grid_about_the_centre(pattern("crosshatch"), "crosshatch");
}

TEST(TestPatterns, CheckerboardSquaresAreSquareOnTheScreenAndMeetAtItsCentre) {
  const Picture board = pattern("checkerboard");
  const Light view = seen(board);
  // The white squares' widths along a row and heights along a column: the light of each run. Their edges: a
  // run's centre less or more half its width.
  const auto edges_and_sizes = [](const std::vector<LightRun>& found, std::vector<double>& edges, std::vector<double>& sizes) {
    for (const LightRun& run : found) {
      edges.push_back(run.centre - run.light / 2);
      edges.push_back(run.centre + run.light / 2);
      sizes.push_back(run.light);
    }
  };
  std::vector<double> x_edges, widths, y_edges, heights;
  edges_and_sizes(along_row(view, 200), x_edges, widths);
  edges_and_sizes(along_column(view, 300), y_edges, heights);
  ASSERT_GE(widths.size(), 4u);
  ASSERT_GE(heights.size(), 3u);
  // The squares between the outermost, which the picture's edges cut.
  const double width = widths.at(1), height = heights.at(1);
  for (size_t i = 1; i + 1 < widths.size(); ++i) EXPECT_NEAR(widths[i], width, 0.01 * width);
  EXPECT_NEAR(width / height, 1, 0.01);
  EXPECT_NEAR(nearest(x_edges, CENTRE_X), CENTRE_X, 1);
  EXPECT_NEAR(nearest(y_edges, CENTRE_Y), CENTRE_Y, 1);
  // On the picture, colours change only at squares' edges: every column and every row is one of two patterns.
  for (int r = 1; r < SHOWN; ++r) {
    for (int c = 1; c < WIDTH; ++c) {
      const bool across = board.at(c, r) != board.at(c - 1, r), down = board.at(c, r) != board.at(c, r - 1);
      ASSERT_EQ(across, board.at(c, 0) != board.at(c - 1, 0)) << c << "," << r;
      ASSERT_EQ(down, board.at(0, r) != board.at(0, r - 1)) << c << "," << r;
    }
  }
}

// The circle of a card: the view's light where the card is lit and the crosshatch is not, inside the border.
struct Ellipse {
  double centre_x = 0, centre_y = 0, half_width = 0, half_height = 0;
  int rows = 0;
};

// Fits the circle seen on each view row (a run of light left of the centre and one right of it) with an
// ellipse: half-width squared is a quadratic in y, a^2 - (a/b)^2 (y - cy)^2, solved by least squares.
Ellipse fit_circle(const Light& card, const Light& grid) {
  double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0}, middle = 0;
  Ellipse fitted;
  for (int y = 60; y < 516; ++y) {
    std::vector<LightRun> found = runs([&](int x) { return std::max(0.0, card.at(x, y) - grid.at(x, y)); }, 768);
    // Inside the border's cells (a twelfth of the view across and down from each edge).
    std::erase_if(found, [](const LightRun& r) { return r.centre < 64 || r.centre > 704; });
    if (found.size() != 2 || found[0].centre > CENTRE_X || found[1].centre < CENTRE_X) continue;
    const double half = (found[1].centre - found[0].centre) / 2, v = half * half, yc = y + 0.5;
    double power = 1;
    for (int k = 0; k < 5; ++k, power *= yc) s[k] += power;
    t[0] += v, t[1] += v * yc, t[2] += v * yc * yc;
    middle += (found[0].centre + found[1].centre) / 2;
    ++fitted.rows;
  }
  if (fitted.rows < 100) return fitted;
  // Normal equations of v = p + q y + r y^2, by Cramer's rule.
  const auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
  const double d = det(m);
  double coefficients[3];
  for (int k = 0; k < 3; ++k) {
    double replaced[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) replaced[i][j] = j == k ? t[i] : m[i][j];
    }
    coefficients[k] = det(replaced) / d;
  }
  const double p = coefficients[0], q = coefficients[1], r = coefficients[2], k = -r;
  fitted.centre_y = q / (2 * k);
  fitted.half_width = std::sqrt(p + k * fitted.centre_y * fitted.centre_y);
  fitted.half_height = fitted.half_width / std::sqrt(k);
  fitted.centre_x = middle / fitted.rows;
  return fitted;
}

TEST(TestPatterns, TheCardsCircleIsRoundOnTheScreenAndCentredOnIt) {
  const Picture card = pattern("circle"), hatch = pattern("crosshatch");
  const Ellipse circle = fit_circle(seen(card), seen(hatch));
  ASSERT_GE(circle.rows, 100);
  EXPECT_NEAR(circle.half_width / circle.half_height, 1, 0.01);
  EXPECT_NEAR(circle.centre_x, CENTRE_X, 1);
  EXPECT_NEAR(circle.centre_y, CENTRE_Y, 1);
  // Large: it reaches the border's cells above and below (a twelfth of the height from each edge).
  EXPECT_GT(circle.half_height, 576 * 5 / 12.0 - 4);
  // Inside the border (the grid's outermost cells), the card is the crosshatch but for the circle's pixels,
  // which lie on the fitted circle within a picture pixel (row r's middle is view row 2 r - 6).
  const Grid grid = grid_of(hatch);
  ASSERT_GE(grid.columns.size(), 4u);
  ASSERT_GE(grid.rows.size(), 4u);
  int on_circle = 0;
  for (int r = grid.rows[1]; r <= grid.rows[grid.rows.size() - 2]; ++r) {
    for (int c = grid.columns[1]; c <= grid.columns[grid.columns.size() - 2]; ++c) {
      if (card.at(c, r) == hatch.at(c, r)) continue;
      ++on_circle;
      ASSERT_EQ(card.at(c, r), WHITE) << c << "," << r;
      const double x = view_x(c + 0.5) - circle.centre_x, y = 2 * r - 6 - circle.centre_y;
      const double rho = std::hypot(x / circle.half_width, y / circle.half_height);
      ASSERT_NEAR(rho * circle.half_height, circle.half_height, 2) << c << "," << r;
    }
  }
  EXPECT_GT(on_circle, 500);
}

TEST(TestPatterns, TheCircleIsOnePixelThickAndTheCardAddsItsPartsInsideIt) {
  const Picture circle = pattern("circle"), card = pattern("card"), hatch = pattern("crosshatch");
  const Grid grid = grid_of(hatch);
  // On the rows between grid rows, above the parts, the circle is one short run either side of the centre.
  int rows_checked = 0;
  for (int r = 40; r <= 70; ++r) {
    if (contains(grid.rows, r)) continue;
    std::vector<int> lit;
    for (int c = 30; c < 370; ++c) {
      if (is_white(circle, c, r) && !contains(grid.columns, c)) lit.push_back(c);
    }
    const auto split = std::partition_point(lit.begin(), lit.end(), [](int c) { return c < 192; });
    const std::vector<int> left(lit.begin(), split), right(split, lit.end());
    if (left.empty() || right.empty()) continue;
    ++rows_checked;
    EXPECT_LE(left.size(), 3u) << r;
    EXPECT_LE(right.size(), 3u) << r;
    EXPECT_EQ(left.back() - left.front() + 1, static_cast<int>(left.size())) << r;
  }
  EXPECT_GT(rows_checked, 15);
  // Where the card differs from the circle card, it is inside the circle as the screen shows it (row r's middle
  // is view row 2 r - 6: block 1's row r on line 20 + r, view row 2 (r - 3); block 2's one above).
  const Ellipse seen_circle = fit_circle(seen(circle), seen(hatch));
  int different = 0;
  for (int r = 0; r < SHOWN; ++r) {
    for (int c = 0; c < WIDTH; ++c) {
      if (card.at(c, r) == circle.at(c, r)) continue;
      ++different;
      const double x = (view_x(c + 0.5) - seen_circle.centre_x) / seen_circle.half_width;
      const double y = (2 * r - 6 - seen_circle.centre_y) / seen_circle.half_height;
      ASSERT_LT(x * x + y * y, 1) << c << "," << r;
    }
  }
  EXPECT_GT(different, 5000);
}

TEST(TestPatterns, TheCardsBorderIsTheScreensOutermostCellsWhiteAndBlackInTurn) {
  const Picture card = pattern("circle");
  const Grid grid = grid_of(pattern("crosshatch"));
  // Along row 10 (in the top cells) the blocks change only where a grid column starts a cell; the one change
  // missing is at the centre line, where the two blocks either side make one.
  std::vector<int> changes;
  for (int c = 1; c < WIDTH; ++c) {
    if (card.at(c, 10) != card.at(c - 1, 10)) changes.push_back(c);
  }
  std::vector<int> expected;
  for (int c : grid.columns) {
    if (c > 0 && std::abs(view_x(c) - CENTRE_X) > 1) expected.push_back(c);
  }
  EXPECT_EQ(changes, expected);
  // The corners of the picture are white, and the blocks are whole cells: the left-most block on row 10 is as
  // wide as the picture's part of the raster's first cell.
  EXPECT_EQ(card.at(0, 10), WHITE);
  EXPECT_EQ(card.at(WIDTH - 1, 10), WHITE);
  EXPECT_EQ(card.at(WIDTH - 1, SHOWN - 1), WHITE);
}

TEST(TestPatterns, TheCardsCentreCrossIsOnTheRastersCentre) {
  const Light view = seen(pattern("card"));
  // Rows near the centre where, inside the circle, a single narrow line is lit: the cross's upright.
  int rows = 0;
  for (int y = 250; y < 326; ++y) {
    std::vector<LightRun> found = along_row(view, y);
    std::erase_if(found, [](const LightRun& r) { return r.centre < 200 || r.centre > 568; });
    if (found.size() != 1 || found[0].light > 3) continue;
    ++rows;
    EXPECT_NEAR(found[0].centre, CENTRE_X, 1) << y;
  }
  EXPECT_GT(rows, 40);
  // Down a column of the cross's black, the line nearest the centre is its bar.
  const std::vector<double> ys = centres(along_column(view, 300));
  EXPECT_NEAR(nearest(ys, CENTRE_Y), CENTRE_Y, 1);
}

TEST(TestPatterns, GratingsHaveWholePeriodsAndLabelsOfTheByteClockOverThePeriod) {
  const double byte_clock_mhz = 1 / BYTE_US;  // 8 MHz
  struct Case {
    const char* name;
    std::vector<double> megahertz;
    bool full_width;
  } cases[] = {{"card", {0.5, 1, 2, 4}, false}, {"gratings", {0.5, 0.8, 1, 4.0 / 3, 2, 4}, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Picture p = pattern(k.name);
    const std::vector<Grating> gratings = pattern_gratings(k.name);
    ASSERT_EQ(gratings.size(), k.megahertz.size());
    for (size_t i = 0; i < gratings.size(); ++i) {
      const Grating& g = gratings[i];
      SCOPED_TRACE(g.period);
      EXPECT_NEAR(byte_clock_mhz / g.period, k.megahertz[i], 1e-9);
      if (k.full_width) {
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.right, WIDTH - 1);
      }
      // Every row of it: white and black runs of half a period each, starting white (the last may be cut).
      for (int r = g.top; r <= g.bottom; ++r) {
        int run = 0;
        for (int c = g.left; c <= g.right; ++c) {
          ++run;
          const bool ends = c == g.right || p.at(c + 1, r) != p.at(c, r);
          if (!ends) continue;
          if (c < g.right) {
            ASSERT_EQ(run, g.period / 2) << c << "," << r;
          }
          run = 0;
        }
        ASSERT_EQ(p.at(g.left, r), WHITE) << r;
      }
      EXPECT_GE(g.bottom - g.top + 1, 16);
      // The label names its frequency, in MHz with a decimal comma, and is drawn next to it.
      const std::string number = g.label.substr(0, g.label.find(' '));
      std::string dotted = number;
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      EXPECT_NEAR(std::stod(dotted), byte_clock_mhz / g.period, 0.005) << g.label;
      const auto where = find_text(p, g.label);
      ASSERT_EQ(where.size(), 1u) << g.label;
      const auto [left, top] = where[0];
      EXPECT_TRUE((top + 16 <= g.top && top + 24 >= g.top) || (top > g.bottom && top <= g.bottom + 8)) << top;
      EXPECT_TRUE(left + text_width(g.label.size()) > g.left && left < g.right) << left;
    }
    EXPECT_NE(gratings.back().label.find(" MHz"), std::string::npos);
  }
  // The card's labels as broadcast cards have them.
  std::vector<std::string> labels;
  for (const Grating& g : pattern_gratings("card")) labels.push_back(g.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"0,5", "1", "2", "4 MHz"}));
  EXPECT_EQ(grating_label(6), "1,33 MHz");
  EXPECT_TRUE(pattern_gratings("bars").empty());
}

TEST(TestPatterns, TheCaptionIsDrawnInTheConsolesGlyphsCentredOnTheScreen) {
  const std::string longest(static_cast<size_t>(caption_capacity()), '\xdb');  // full blocks: every pixel
  struct Case {
    std::optional<std::string> caption;
    std::string shown;
  } cases[] = {{std::nullopt, "KORANDEL"}, {cp850("F6ABC  JO10 é"), cp850("F6ABC  JO10 é")}, {longest, longest}};
  const Ellipse circle = fit_circle(seen(pattern("circle")), seen(pattern("crosshatch")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Picture card;
    ASSERT_EQ(draw_test_pattern("card", c.caption, card), PatternRefusal::none);
    const auto where = find_text(card, c.shown);
    ASSERT_EQ(where.size(), 1u);
    const auto [left, top] = where[0];
    const double middle = view_x(left + text_width(c.shown.size()) / 2.0);
    EXPECT_NEAR(middle, CENTRE_X, 1);
    // Inside the circle, with a black pixel each side.
    EXPECT_GT(view_x(left) - 1, circle.centre_x - circle.half_width);
    EXPECT_EQ(card.at(left - 1, top + 8), BLACK);
    EXPECT_EQ(card.at(left + text_width(c.shown.size()), top + 8), BLACK);
  }
  // 25 characters at most: the ident box is eight cells of 26 columns, less its lines and a black column each side.
  EXPECT_EQ(caption_capacity(), 25);
}

TEST(TestPatterns, TheWindowIsAQuarterOfTheScreenCentredOnIt) {
  const Light view = seen(pattern("window"));
  double sum = 0, x_moment = 0, y_moment = 0;
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 768; ++x) {
      sum += view.at(x, y);
      x_moment += view.at(x, y) * (x + 0.5);
      y_moment += view.at(x, y) * (y + 0.5);
    }
  }
  EXPECT_NEAR(sum / (VIEW_WIDTH * VIEW_HEIGHT), 0.25, 0.25 * 0.01);
  EXPECT_NEAR(x_moment / sum, CENTRE_X, 1);
  EXPECT_NEAR(y_moment / sum, CENTRE_Y, 1);
}

TEST(TestPatterns, SafeAreasLieJustInsideTheirMarginsOfTheScreenAndAreLabelled) {
  const Picture picture = pattern("safe-areas");
  const Light view = seen(picture);
  // SMPTE RP 218 on a 4:3 screen: action-safe 5 % and title-safe 10 % of the width and height from each edge.
  // Each line (a picture pixel wide: two view rows high) lies inside its area, its outer side less than a
  // picture pixel from the area's edge.
  const std::vector<double> xs = centres(along_row(view, 300)), ys = centres(along_column(view, 200));
  ASSERT_EQ(xs.size(), 4u);
  ASSERT_EQ(ys.size(), 4u);
  const double x_edges[] = {0.05 * 768, 0.10 * 768, 768 - 0.10 * 768, 768 - 0.05 * 768};
  const double y_edges[] = {0.05 * 576, 0.10 * 576, 576 - 0.10 * 576, 576 - 0.05 * 576};
  for (size_t i = 0; i < 4; ++i) {
    const double inward = i < 2 ? 1 : -1;
    const double x_outer = (xs[i] - x_edges[i]) * inward - PIXEL_VIEW_WIDTH / 2;
    const double y_outer = (ys[i] - y_edges[i]) * inward - 1;
    EXPECT_GE(x_outer, -0.01) << i;
    EXPECT_LT(x_outer, PIXEL_VIEW_WIDTH) << i;
    EXPECT_GE(y_outer, -0.01) << i;
    EXPECT_LT(y_outer, 2) << i;
  }
  EXPECT_EQ(find_text(picture, cp850("5 %")).size(), 1u);
  EXPECT_EQ(find_text(picture, cp850("10 %")).size(), 1u);
}

}  // namespace
