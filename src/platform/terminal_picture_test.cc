#include "platform/terminal_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int VIEW_WIDTH = 768, VIEW_HEIGHT = 576;  // a 4:3 picture of square pixels

// The shape of a placed picture on the glass: its width over its height, with units of `unit_width` x
// `unit_height` pixels.
double shape(const PicturePlace& place, double unit_width, double unit_height) {
  return place.width * unit_width / (place.height * unit_height);
}

struct PlaceCase {
  const char* name;
  PictureTerminal terminal;
  double unit_width, unit_height;  // a unit on the glass: a pixel, half a cell, a cell
  int whole_columns, whole_rows;   // the space the picture may take, in units
};

// As large as fits, 4:3 within a unit, centred; a sixel image leaves the last row free.
TEST(TerminalPicture, PlacesThePictureAsLargeAsFitsKeepingItsShape) {
  const PlaceCase cases[] = {
      {"half blocks 80 x 30, cells unknown", {.columns = 80, .rows = 30}, 1, 1, 80, 60},
      {"half blocks 100 x 36, cells unknown", {.columns = 100, .rows = 36}, 1, 1, 100, 72},
      {"half blocks 200 x 40, 9 x 18 cells", {.columns = 200, .rows = 40, .cell_width = 9, .cell_height = 18}, 9, 9,
       200, 80},
      {"half blocks 80 x 50, 8 x 20 cells", {.columns = 80, .rows = 50, .cell_width = 8, .cell_height = 20}, 8, 10,
       80, 100},
      {"plain cells 80 x 30", {.columns = 80, .rows = 30, .plain_cells = true}, 1, 2, 80, 30},
      {"sixel 80 x 30, 10 x 20 cells", {.columns = 80, .rows = 30, .cell_width = 10, .cell_height = 20, .sixel = true},
       1, 1, 800, 580},
      {"sixel 80 x 30, 6 x 13 cells", {.columns = 80, .rows = 30, .cell_width = 6, .cell_height = 13, .sixel = true},
       1, 1, 480, 377},
      {"sixel 150 x 40, 7 x 14 cells", {.columns = 150, .rows = 40, .cell_width = 7, .cell_height = 14, .sixel = true},
       1, 1, 1050, 546},
  };
  for (const PlaceCase& c : cases) {
    const PicturePlace place = place_picture(VIEW_WIDTH, VIEW_HEIGHT, c.terminal);
    // One side fills its space; the other is within one unit of the shape.
    EXPECT_TRUE(place.width == c.whole_columns || place.height == c.whole_rows) << c.name;
    EXPECT_LE(place.width, c.whole_columns) << c.name;
    EXPECT_LE(place.height, c.whole_rows) << c.name;
    const double wanted = 4.0 / 3.0;
    EXPECT_NEAR(shape(place, c.unit_width, c.unit_height), wanted, wanted / std::min(place.width, place.height))
        << c.name;
    // Centred: as many cells (give or take one) on either side.
    const bool sixel = c.terminal.sixel;
    const double cell_width = sixel ? c.terminal.cell_width : 1;
    const double units_down_per_cell = sixel ? c.terminal.cell_height : c.terminal.plain_cells ? 1 : 2;
    const int columns_used = static_cast<int>(std::ceil(place.width / cell_width));
    const int rows_used = static_cast<int>(std::ceil(place.height / units_down_per_cell));
    const int rows_free = c.terminal.rows - (sixel ? 1 : 0);
    EXPECT_LE(std::abs((place.column - 1) - (c.terminal.columns - columns_used - (place.column - 1))), 1) << c.name;
    EXPECT_LE(std::abs((place.row - 1) - (rows_free - rows_used - (place.row - 1))), 1) << c.name;
  }
}

// Each unit is the mean light of the pixels it covers: black and white in equal parts give the grey of half the
// light, 188 in sRGB, not 128.
TEST(TerminalPicture, ScalesByTheMeanLightOfEachUnit) {
  // 4 x 2 pixels: a column of white, of black, then two of red.
  const std::vector<uint8_t> rgb = {255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0,
                                    255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  const double half_light = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055;
  const auto grey = static_cast<uint8_t>(std::lround(half_light * 255));
  EXPECT_EQ(grey, 188);
  EXPECT_EQ(scale_picture(rgb, 4, 2, PicturePlace{1, 1, 2, 1}), (std::vector<uint8_t>{grey, grey, grey, 255, 0, 0}));
  EXPECT_EQ(scale_picture(rgb, 4, 2, PicturePlace{1, 1, 4, 2}), rgb);
  // Enlarged, each pixel covers several units.
  EXPECT_EQ(scale_picture(rgb, 4, 2, PicturePlace{1, 1, 8, 1}).size(), 8u * 3u);
}

// xterm's 256 colours: 16 + 36 r + 6 g + b over the levels 0, 95, 135, 175, 215, 255, then 24 greys 8 + 10 k.
TEST(TerminalPicture, NearestOfThe256Colours) {
  struct Case {
    uint8_t red, green, blue;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 16 + 36 * 5},   {0, 255, 0, 16 + 6 * 5},
      {0, 0, 255, 16 + 5},  {255, 255, 0, 16 + 36 * 5 + 6 * 5},             {128, 128, 128, 232 + 12},
      {188, 188, 188, 232 + 18}, {100, 140, 210, 16 + 36 * 1 + 6 * 2 + 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_of_256(c.red, c.green, c.blue), c.index)
        << int{c.red} << "," << int{c.green} << "," << int{c.blue};
  }
}

// The bytes themselves: half blocks in 24-bit or 256 colours cover every cell; a sixel image has the placed size
// and the picture's own colours.
TEST(TerminalPicture, WritesEveryCellOrOneSixelImageOfThePlacedSize) {
  // Yellow over the top half, blue below.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < VIEW_HEIGHT; ++y) {
    for (int x = 0; x < VIEW_WIDTH; ++x) rgb.insert(rgb.end(), {y < VIEW_HEIGHT / 2 ? uint8_t{255} : uint8_t{0},
                                                                 y < VIEW_HEIGHT / 2 ? uint8_t{255} : uint8_t{0},
                                                                 y < VIEW_HEIGHT / 2 ? uint8_t{0} : uint8_t{255}});
  }
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  };
  PictureTerminal terminal;  // 80 x 30: the picture's 80 x 60 half cells fill it
  terminal.true_colour = true;
  const std::string blocks = render_picture(rgb, VIEW_WIDTH, VIEW_HEIGHT, terminal);
  EXPECT_EQ(count(blocks, "\xE2\x96\x80"), 80u * 30u);
  EXPECT_NE(blocks.find("\x1b[38;2;255;255;0m"), std::string::npos);
  EXPECT_NE(blocks.find("\x1b[48;2;0;0;255m"), std::string::npos);
  terminal.true_colour = false;
  const std::string palette = render_picture(rgb, VIEW_WIDTH, VIEW_HEIGHT, terminal);
  EXPECT_NE(palette.find("\x1b[38;5;226m"), std::string::npos);  // 16 + 36 * 5 + 6 * 5
  EXPECT_NE(palette.find("\x1b[48;5;21m"), std::string::npos);   // 16 + 5
  terminal.plain_cells = true;
  EXPECT_EQ(count(render_picture(rgb, VIEW_WIDTH, VIEW_HEIGHT, terminal), " "), 80u * 30u);

  terminal = PictureTerminal{};
  terminal.sixel = true;
  terminal.cell_width = 10;
  terminal.cell_height = 20;
  const std::string sixel = render_picture(rgb, VIEW_WIDTH, VIEW_HEIGHT, terminal);
  std::smatch size;
  ASSERT_TRUE(std::regex_search(sixel, size, std::regex("\x1bP0;1;0q\"1;1;([0-9]+);([0-9]+)")));
  // 29 rows of 20 pixels: 580 high, 773 wide.
  EXPECT_EQ(size[1].str(), "773");
  EXPECT_EQ(size[2].str(), "580");
  EXPECT_EQ(count(sixel, "\x1bP"), 1u);
  // Yellow and blue as they are (in percent), and no other colour.
  EXPECT_NE(sixel.find(";2;100;100;0"), std::string::npos);
  EXPECT_NE(sixel.find(";2;0;0;100"), std::string::npos);
  EXPECT_EQ(count(sixel, ";2;"), 2u);
}

}  // namespace
