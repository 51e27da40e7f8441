#include "eprom/tv_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

#include "console/rgb.h"
#include "pictures/test_patterns.h"

namespace {

// The timing the view stands on, written out here: a byte every 125 ns from the line's sync, the visible line
// from 10.5 us to 62.5 us on 768 columns; fields 1 and 2 visible on lines 23-310 and 336-623.
constexpr double BYTE_US = 0.125, VISIBLE_START_US = 10.5, VISIBLE_US = 52.0, WIDTH = 768;
// The frame: block 1 on lines 20-306, block 2 on 332-618; picture bytes 100 to 499 of a line.
constexpr int BLOCK_1_FIRST_LINE = 20, BLOCK_2_FIRST_LINE = 332, FIRST_PICTURE_BYTE = 100;

double column_of_byte_edge(int byte) { return (byte * BYTE_US - VISIBLE_START_US) / VISIBLE_US * WIDTH; }

int expected_row(int line) {
  if (line >= 23 && line <= 310) return 2 * (line - 23);
  if (line >= 336 && line <= 623) return 2 * (line - 336) + 1;
  return -1;
}

struct View {
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * 768 + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool row_is_black(int y) const {
    for (int x = 0; x < 768; ++x) {
      if (!(at(x, y) == Rgb{0, 0, 0})) return false;
    }
    return true;
  }
};

View view_of(const Picture& picture_1, const Picture& picture_2, TvViewOptions options = {}) {
  return {tv_view_of_image(ConstImageSpan(build_image(picture_1, picture_2)), options)};
}

View view_of_frame(const ImageBytes& frame, TvViewOptions options = {}) {
  View view{std::vector<uint8_t>(TV_VIEW_BYTES)};
  draw_tv_view(ConstImageSpan(frame), options, std::span<uint8_t, TV_VIEW_BYTES>(view.rgb));
  return view;
}

Picture pattern(const char* name) {
  Picture picture;
  EXPECT_TRUE(make_test_pattern(name, picture));
  return picture;
}

TEST(TvView, LinesLandOnTheRowsOfTheirFieldAndHiddenLinesNowhere) {
  for (int line = 1; line <= 625; ++line) EXPECT_EQ(tv_view_row(line), expected_row(line)) << line;
}

TEST(TvView, BarsHaveTheirEdgesWhereTheByteTimingPutsThem) {
  const Rgb bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const View view = view_of(pattern("bars"), pattern("bars"));
  const int y = expected_row(BLOCK_1_FIRST_LINE + 100);
  ASSERT_GE(y, 0);
  for (int bar = 0; bar < 8; ++bar) {
    const double left = column_of_byte_edge(FIRST_PICTURE_BYTE + 50 * bar);
    const double right = column_of_byte_edge(FIRST_PICTURE_BYTE + 50 * (bar + 1));
    // Every column wholly inside the bar has its colour; the column across each edge is neither neighbour's.
    for (int x = static_cast<int>(std::ceil(left)); x + 1 <= static_cast<int>(std::floor(right)); ++x) {
      EXPECT_EQ(view.at(x, y), bars[bar]) << "bar " << bar << ", column " << x;
    }
    const int across = static_cast<int>(std::floor(left));
    if (bar > 0 && left != across) {
      EXPECT_NE(view.at(across, y), bars[bar]) << bar;
      EXPECT_NE(view.at(across, y), bars[bar - 1]) << bar;
    }
  }
  // Before the first bar the line is black: its blank bytes.
  for (int x = 0; x < static_cast<int>(column_of_byte_edge(FIRST_PICTURE_BYTE)); ++x) {
    EXPECT_EQ(view.at(x, y), (Rgb{0, 0, 0})) << x;
  }
}

// The linear light of an sRGB code, and the code of a light (IEC 61966-2-1).
double light_of(int code) {
  const double v = code / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double code_of(double light) {
  return 255 * (light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055);
}

TEST(TvView, EachColourCoversTheWidthItsBytesLastInLight) {
  // Red lights bars 0, 1, 4 and 5: 200 bytes of 125 ns, so much of the 768 columns' 52 us, counted in light.
  const View view = view_of(pattern("bars"), pattern("bars"));
  const int y = expected_row(BLOCK_1_FIRST_LINE + 50);
  double red = 0, green = 0, blue = 0;
  for (int x = 0; x < 768; ++x) {
    red += light_of(view.at(x, y).red);
    green += light_of(view.at(x, y).green);
    blue += light_of(view.at(x, y).blue);
  }
  const double four_bars = 200 * BYTE_US / VISIBLE_US * WIDTH;
  // Each column across an edge rounds its code by half a level at most: at most 2.5 / 255 of light, per edge.
  EXPECT_NEAR(red, four_bars, 8 * 2.5 / 255);
  EXPECT_NEAR(green, four_bars, 8 * 2.5 / 255);
  EXPECT_NEAR(blue, four_bars, 8 * 2.5 / 255);
}

TEST(TvView, AColumnThatABytePartlyCoversGetsTheLightOfThatPart) {
  Picture white;
  for (Rgb& pixel : white.pixels) pixel = {255, 255, 255};
  const View view = view_of(white, white);
  const int y = expected_row(BLOCK_1_FIRST_LINE + 100);
  // The picture starts inside a column: the part of it right of the first byte's edge is lit; the blank before
  // is black. The mean of the codes would be 255 times that part (118 for column 29); light adds up instead.
  const double edge = column_of_byte_edge(FIRST_PICTURE_BYTE);
  const int x = static_cast<int>(std::floor(edge));
  ASSERT_GT(edge, x);
  const double lit = x + 1 - edge;
  EXPECT_NEAR(view.at(x, y).red, code_of(lit), 0.5);
  EXPECT_NEAR(view.at(x, y).red, 181, 0.5);
  EXPECT_EQ(view.at(x - 1, y).red, 0);
  EXPECT_EQ(view.at(x + 1, y).red, 255);
}

TEST(TvView, APixelIsTwelveThirteenthsAsWideAsItIsTall) {
  // A byte's share of the 52 us across 768 columns, over the two view rows (one of each field) of a picture row.
  const double width = BYTE_US / VISIBLE_US * WIDTH, height = 2;
  EXPECT_NEAR(width / height, 12.0 / 13, 1e-12);
  EXPECT_EQ(TV_PIXEL_WIDTH * 13, TV_PIXEL_HEIGHT * 12);
  EXPECT_EQ(std::gcd(TV_PIXEL_WIDTH, TV_PIXEL_HEIGHT), 1);
  EXPECT_NEAR(static_cast<double>(TV_PIXEL_WIDTH) / TV_PIXEL_HEIGHT, width / height, 1e-12);
}

TEST(TvView, TheRasterIsPlacedByTheTimingAndItsCentreIsNotThePictures) {
  const TvRaster& raster = tv_raster();
  // Across: the visible line starts 2 us before the first picture byte and ends with the last one's end.
  EXPECT_DOUBLE_EQ(raster.left, (VISIBLE_START_US - FIRST_PICTURE_BYTE * BYTE_US) / BYTE_US);
  EXPECT_DOUBLE_EQ(raster.right, (VISIBLE_START_US + VISIBLE_US - FIRST_PICTURE_BYTE * BYTE_US) / BYTE_US);
  EXPECT_DOUBLE_EQ(raster.left, -16);
  EXPECT_DOUBLE_EQ(raster.centre_column, 192);
  // Down: row r of block 1 lies on view row 2 (20 + r - 23), of block 2 on 2 (332 + r - 336) + 1, one above:
  // row r's top edge is at view row 2 r - 7, and view row 0 at row 3.5. Field 1's first visible line carries
  // row 3, whose upper half, on field 2, is hidden.
  const double top = -std::min(2.0 * (BLOCK_1_FIRST_LINE - 23), 2.0 * (BLOCK_2_FIRST_LINE - 336) + 1) / 2;
  EXPECT_DOUBLE_EQ(top, 3.5);
  EXPECT_DOUBLE_EQ(raster.top, top);
  EXPECT_DOUBLE_EQ(raster.bottom, top + 576 / 2.0);
  EXPECT_DOUBLE_EQ(raster.centre_row, 147.5);
  EXPECT_EQ(raster.first_column, 0);
  EXPECT_EQ(raster.last_column, 399);
  EXPECT_EQ(raster.first_row[0], 23 - BLOCK_1_FIRST_LINE);
  EXPECT_EQ(raster.first_row[1], 336 - BLOCK_2_FIRST_LINE);
  EXPECT_EQ(raster.last_row[0], 286);
  EXPECT_EQ(raster.last_row[1], 286);
  // The view's coordinates of picture edges: the centre of the raster is the view's.
  EXPECT_DOUBLE_EQ(tv_view_x_of_column(raster.centre_column), 384);
  EXPECT_DOUBLE_EQ(tv_view_y_of_row(raster.centre_row), 288);
  EXPECT_DOUBLE_EQ(tv_view_x_of_column(0), column_of_byte_edge(FIRST_PICTURE_BYTE));
  // Row 147 lies on view rows 287 (field 2) and 288 (field 1): its top edge is view row 287's.
  EXPECT_EQ(expected_row(BLOCK_2_FIRST_LINE + 147), 287);
  EXPECT_EQ(expected_row(BLOCK_1_FIRST_LINE + 147), 288);
  EXPECT_DOUBLE_EQ(tv_view_y_of_row(147), 287);
}

TEST(TvView, CrosshatchRowsShowOnlyWhereTheirLinesAreVisible) {
  const Picture crosshatch = pattern("crosshatch");
  const View view = view_of(crosshatch, crosshatch);
  // A grid row is white across the picture; it shows on a view row exactly when its line is visible.
  std::set<int> expected_white_rows;
  for (int row = 0; row < 287; ++row) {
    bool grid_row = true;
    for (int column = 0; column < 400; ++column) grid_row = grid_row && crosshatch.at(column, row).red == 255;
    if (!grid_row) continue;
    for (int line : {BLOCK_1_FIRST_LINE + row, BLOCK_2_FIRST_LINE + row}) {
      if (expected_row(line) >= 0) expected_white_rows.insert(expected_row(line));
    }
  }
  // Row 3 is a grid row: it shows on field 1's first visible line, and its field 2 line is hidden.
  ASSERT_TRUE(crosshatch.at(0, 3) == (Rgb{255, 255, 255}));
  EXPECT_EQ(expected_white_rows.count(expected_row(BLOCK_1_FIRST_LINE + 3)), 1u);
  EXPECT_EQ(expected_row(BLOCK_2_FIRST_LINE + 3), -1);
  const int middle = static_cast<int>(column_of_byte_edge(300));
  for (int y = 0; y < 576; ++y) {
    const bool white = view.at(middle, y) == Rgb{255, 255, 255} && view.at(middle + 7, y) == Rgb{255, 255, 255};
    EXPECT_EQ(white, expected_white_rows.count(y) == 1) << "view row " << y;
  }
}

TEST(TvView, EachPictureRowLandsOnTwoAdjacentRowsOneFromEachField) {
  const int x = static_cast<int>(column_of_byte_edge(FIRST_PICTURE_BYTE + 200)) + 1;
  for (int row : {0, 2, 3, 4, 143, 286}) {
    Picture lit;
    for (int column = 0; column < 400; ++column) lit.at(column, row) = {255, 255, 255};
    const View view = view_of(lit, lit);
    std::set<int> expected;
    for (int line : {BLOCK_1_FIRST_LINE + row, BLOCK_2_FIRST_LINE + row}) {
      if (expected_row(line) >= 0) expected.insert(expected_row(line));
    }
    if (row >= 4) {
      ASSERT_EQ(expected.size(), 2u);
      EXPECT_EQ(*expected.rbegin() - *expected.begin(), 1);
    }
    for (int y = 0; y < 576; ++y) {
      EXPECT_EQ(view.at(x, y) == (Rgb{255, 255, 255}), expected.count(y) == 1) << "row " << row << ", view row " << y;
    }
  }
}

TEST(TvView, ASecondBlockThatDiffersShowsOnTheOddRowsOnly) {
  ImageBytes frame(IMAGE_BYTES);
  unmap_address_lines(ConstImageSpan(build_image(Picture{}, Picture{})), ImageSpan(frame));
  for (int line = BLOCK_2_FIRST_LINE; line < BLOCK_2_FIRST_LINE + 287; ++line) {
    for (int byte = FIRST_PICTURE_BYTE; byte < FIRST_PICTURE_BYTE + 400; ++byte) {
      frame[static_cast<size_t>((line - 1) * 512 + byte)] = 0xFF;
    }
  }
  const View view = view_of_frame(frame);
  for (int y = 0; y < 576; ++y) {
    const bool on_block_2 = y % 2 == 1 && (y - 1) / 2 + 336 <= 618;
    EXPECT_EQ(view.row_is_black(y), !on_block_2) << y;
  }
}

TEST(TvView, ThePictureChosenGivesTheColours) {
  Picture red, blue;
  for (Rgb& pixel : red.pixels) pixel = {255, 0, 0};
  for (Rgb& pixel : blue.pixels) pixel = {0, 0, 255};
  const int x = 400, y = 300;
  EXPECT_EQ(view_of(red, blue, {.picture = 1}).at(x, y), (Rgb{255, 0, 0}));
  EXPECT_EQ(view_of(red, blue, {.picture = 2}).at(x, y), (Rgb{0, 0, 255}));
  EXPECT_EQ(view_of(blue, red, {.picture = 2}).at(x, y), (Rgb{255, 0, 0}));
}

TEST(TvView, OnlyBytesOfThePictureKindShowColour) {
  // A white picture byte (FF), then bytes with all colour bits set but kind bits 10 (sync) and 01 (filler).
  ImageBytes frame(IMAGE_BYTES, 0);
  const int line = 200;
  struct Case {
    uint8_t byte;
    bool lit;
  };
  for (Case c : {Case{0xFF, true}, Case{0xBF, false}, Case{0x7F, false}, Case{0xC0, false}}) {
    for (int byte = 200; byte < 300; ++byte) frame[static_cast<size_t>((line - 1) * 512 + byte)] = c.byte;
    const View view = view_of_frame(frame);
    const Rgb expected = c.lit ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    EXPECT_EQ(view.at(static_cast<int>(column_of_byte_edge(250)), expected_row(line)), expected) << int{c.byte};
  }
}

TEST(TvView, SafeAreasAreDottedGreyRectanglesInsetFromTheEdges) {
  const View plain = view_of(Picture{}, Picture{});
  const View safe = view_of(Picture{}, Picture{}, {.safe_areas = true});
  // SMPTE RP 218's action-safe and title-safe areas of a 4:3 screen.
  for (double margin : {0.05, 0.10}) {
    const int left = static_cast<int>(std::lround(margin * 768)), top = static_cast<int>(std::lround(margin * 576));
    int grey_on_top = 0, grey_on_left = 0;
    for (int x = left; x <= 767 - left; ++x) grey_on_top += safe.at(x, top) == Rgb{160, 160, 160} ? 1 : 0;
    for (int y = top; y <= 575 - top; ++y) grey_on_left += safe.at(left, y) == Rgb{160, 160, 160} ? 1 : 0;
    // Dotted: about half of each edge's pixels, none beyond it.
    EXPECT_NEAR(grey_on_top, (768 - 2 * left) / 2, 2) << margin;
    EXPECT_NEAR(grey_on_left, (576 - 2 * top) / 2, 2) << margin;
    EXPECT_EQ(safe.at(left - 1, top + 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(plain.at(left, top), (Rgb{0, 0, 0}));
  }
}

TEST(TvView, TheTelevisionHidesTheRowsOnLinesBeforeEachFieldsFirstVisibleLine) {
  const TvHiddenParts hidden = tv_hidden_parts();
  EXPECT_EQ(hidden.hidden_rows[0], 23 - BLOCK_1_FIRST_LINE);
  EXPECT_EQ(hidden.hidden_rows[1], 336 - BLOCK_2_FIRST_LINE);
  // Bytes 100 to 499 run from 12.5 us to 62.5 us: all within the visible line.
  EXPECT_EQ(hidden.hidden_columns, 0);
}

}  // namespace
