/*
 * Tests the terminal renderer against a real Console whose offscreen display is set to the
 * graphics screen. Each test draws through the console's own calls (print_text, set_pixel,
 * draw_line). It then checks the bytes of a single cell function or of frame(). frame() runs
 * render_changes on the fixture's lasting canvas, so a second frame carries only what changed
 * between the two.
 */
#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <map>

#include "console/line_input.h"
#include "console/text_console.h"
#include "platform/offscreen_display.h"

namespace {

struct RenderTest : testing::Test {
  Console console;
  OffscreenDisplay display;
  TerminalCanvas canvas;
  RenderTest() {
    console.display = &display;
    set_graphics_screen(console);
  }
  // The canvas lives as long as the fixture, so each call sends only what changed since the last
  // one.
  std::string frame() {
    std::string out;
    render_changes(console.surface, canvas, out);
    return out;
  }
};

TEST_F(RenderTest, TextCellsBecomeTheirCharactersInUtf8AndOnlyChangesAreSentAgain) {
  print_text(console, "d\x82" "but", false);  // "début" in code page 850
  std::string first = frame();
  EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(first.find("début"), std::string::npos);
  // The canvas now matches the surface, so no cell is sent.
  EXPECT_EQ(frame(), "");  // nothing changed
  move_cursor(console, 7, 12);
  print_text(console, "X", false);
  std::string second = frame();
  // Only the changed cell is sent, and with zero offsets it opens with a move to row 7, column 12.
  EXPECT_EQ(second.substr(0, 7), "\x1b[7;12H") << second;
  EXPECT_NE(second.find('X'), std::string::npos) << second;
  EXPECT_EQ(second.find("but"), std::string::npos);
}

TEST_F(RenderTest, DrawnCellsBecomeHalfBlocksInTheirColours) {
  for (int x = 0; x < 8; ++x) {
    // Pixel columns 8 to 15 form cell row 1, column 2; attributes 14 and 1 are the palette's
    // yellow and blue, as the expected string shows.
    for (int y = 0; y < 8; ++y) set_pixel(console.surface, 8 + x, y, 14);        // top half yellow
    for (int y = 8; y < 16; ++y) set_pixel(console.surface, 8 + x, y, 1);        // bottom half blue
  }
  std::string block = block_cell(console.surface, 1, 2);
  EXPECT_EQ(block, "\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m\xE2\x96\x80");
  EXPECT_NE(frame().find(block), std::string::npos);
}

TEST_F(RenderTest, AOnePixelLineAcrossABlackHalfStillShows) {
  // Row 6 lies in the top half: 8 pixels of 7 against 56 black is exactly the full row half_colour
  // needs.
  for (int x = 0; x < 8; ++x) set_pixel(console.surface, x, 6, 7);  // the preview frame's edge
  EXPECT_EQ(block_cell(console.surface, 1, 1), "\x1b[38;2;170;170;170m\x1b[48;2;0;0;0m\xE2\x96\x80");
}

// Decodes a sixel image back into pixels of palette register numbers.
std::map<std::pair<int, int>, int> decode_sixel(const std::string& image) {
  // Understands only what sixel_cell writes: raster attributes, register selections and
  // definitions, $, - and data characters.
  std::map<std::pair<int, int>, int> pixels;
  size_t at = image.find('q') + 1;
  int band = 0, x = 0, colour = 0;
  // The loop stops at the Esc of the string terminator.
  while (at < image.size() && image[at] != '\x1b') {
    char ch = image[at];
    if (ch == '"') {
      while (at + 1 < image.size() && (std::isdigit(static_cast<unsigned char>(image[at + 1])) || image[at + 1] == ';')) ++at;
    } else if (ch == '#') {
      size_t end = at + 1;
      while (end < image.size() && std::isdigit(static_cast<unsigned char>(image[end]))) ++end;
      colour = std::stoi(image.substr(at + 1, end - at - 1));
      at = end - 1;
      // A number followed by ';' defines a register rather than only selecting it.
      if (image[end] == ';') {  // a colour definition
        while (at + 1 < image.size() && (std::isdigit(static_cast<unsigned char>(image[at + 1])) || image[at + 1] == ';')) ++at;
      }
    } else if (ch == '$') {
      x = 0;
    } else if (ch == '-') {
      x = 0;
      band += 6;
    } else if (ch >= 63 && ch <= 126) {
      for (int k = 0; k < 6; ++k) {
        // Bit k sets pixel row band + k at the current column.
        if ((ch - 63) & (1 << k)) pixels[{x, band + k}] = colour;
      }
      ++x;
    }
    ++at;
  }
  return pixels;
}

TEST_F(RenderTest, SixelCellScaledToTheTerminalsCellDecodesToTheSamePixels) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) set_pixel(console.surface, 16 + x, 32 + y, static_cast<uint8_t>((x + y) % 3 == 0 ? 4 : 2));
  }
  // Cell row 3, column 3 starts at pixel 16, 32; at twice the size, output pixel x, y comes from
  // source x / 2, y / 2.
  std::string image = sixel_cell(console.surface, 3, 3, 16, 32);  // a cell twice as large
  ASSERT_EQ(image.substr(0, 2), "\x1bP");
  ASSERT_EQ(image.substr(image.size() - 2), "\x1b\\");
  auto pixels = decode_sixel(image);
  // 32 rows make five full bands and a last band of two rows, and every one of the 512 pixels must
  // be set.
  EXPECT_EQ(pixels.size(), 16u * 32u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      int want = ((x / 2) + (y / 2)) % 3 == 0 ? 4 : 2;
      ASSERT_EQ((pixels[{x, y}]), want) << x << "," << y;
    }
  }
}

TEST_F(RenderTest, SixelTerminalsGetImagesForDrawnCells) {
  canvas.sixel = true;
  canvas.cell_width = 8;
  canvas.cell_height = 16;
  // Pixel 100, 100 lies in cell row 7, column 13; the canvas is unknown, so every cell is sent,
  // and none may fall back to a half block.
  set_pixel(console.surface, 100, 100, 5);
  std::string out = frame();
  EXPECT_NE(out.find("\x1bP0;1;0q"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x96\x80"), std::string::npos);
}

TEST_F(RenderTest, TheEditorsMarkIsAnUnderlineInOverwriteModeAndReverseVideoInInsertMode) {
  struct Case {
    bool insert_mode;
    const char* on;
    const char* off;
  };
  const Case cases[] = {{false, "\x1b[4m", "\x1b[24m"}, {true, "\x1b[7m", "\x1b[27m"}};
  for (const Case& c : cases) {
    LineEditor editor;
    editor.start_row = 5;
    editor.start_column = 1;
    editor.line = "ab";
    editor.position = 1;  // the mark stands on "b"
    editor.insert_mode = c.insert_mode;
    draw_line(console, editor, true);
    // Forgetting the canvas resends the whole screen for each case.
    canvas.known = false;
    const std::string out = frame();
    EXPECT_NE(out.find(std::string(c.on) + "b" + c.off), std::string::npos) << c.insert_mode << ": " << out;
    // The unmarked "a" must stay plain.
    EXPECT_EQ(out.find(std::string(c.on) + "a"), std::string::npos) << c.insert_mode;
  }
}

TEST_F(RenderTest, SixelColoursAreTheNearestPercentages) {
  // Light cyan (85, 255, 255) and brown (170, 85, 0): 85 is 33.3 % and 170 is 66.7 % of 255.
  set_pixel(console.surface, 0, 0, 11);
  set_pixel(console.surface, 1, 0, 6);
  // The cell also holds black (attribute 0), so three registers are defined.
  const std::string image = sixel_cell(console.surface, 1, 1, 8, 16);
  EXPECT_NE(image.find("#11;2;33;100;100"), std::string::npos) << image;
  EXPECT_NE(image.find("#6;2;67;33;0"), std::string::npos) << image;
}

}  // namespace
