// The terminal's screen as placed and spelled for the user's terminal: centred in a larger one with black around
// it, in the locale's characters, and the keys and answers that come back.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/locale_text.h"
#include "console/text_console.h"
#include "platform/offscreen_display.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_render.h"

namespace {

// Points the console at an offscreen display in graphics mode. The destructor restores UTF-8, so a
// test that switches the character set leaves later tests unaffected.
struct TerminalLayout : testing::Test {
  Console console;
  OffscreenDisplay display;
  TerminalCanvas canvas;
  TerminalLayout() {
    console.display = &display;
    set_graphics_screen(console);
  }
  ~TerminalLayout() override { use_locale_charset("UTF-8"); }
  std::string frame() {
    std::string out;
    // Renders the surface's changes into escape bytes; a second call is expected to begin at the
    // one changed cell.
    render_changes(console.surface, canvas, out);
    return out;
  }
  // A drawn cell at row 10, column 14: yellow on top, blue below.
  void draw_cell() {
    for (int x = 0; x < CELL_WIDTH; ++x) {
      // Row 10, column 14 counted from 1 is cell (9, 13) counted from 0. Pixel rows 0 to 5 are
      // colour 14 and the rest colour 1, so blue is the most frequent colour only when CELL_HEIGHT
      // exceeds 12.
      for (int y = 0; y < CELL_HEIGHT; ++y) set_pixel(console.surface, 13 * CELL_WIDTH + x, 9 * CELL_HEIGHT + y, y < 6 ? 14 : 1);
    }
  }
};

TEST_F(TerminalLayout, ACentredScreenIsDrawnAtItsOffsets) {
  // Escape positions count from 1, so offsets of 3 rows and 10 columns put screen cell (1, 1) at
  // 4;11 and cell (7, 12) at 10;22.
  canvas.row_offset = 3;
  canvas.column_offset = 10;
  std::string out = frame();
  EXPECT_EQ(out.rfind("\x1b[4;11H", 0), 0u) << out.substr(0, 20);  // row 1, column 1
  move_cursor(console, 7, 12);
  print_text(console, "X", false);
  std::string change = frame();
  EXPECT_EQ(change.rfind("\x1b[10;22H", 0), 0u) << change;  // row 7, column 12
  out += change;
  std::smatch move;
  // Every move in both frames must stay within rows 4 to 33 and columns 11 to 90: the 30 x 80
  // screen, shifted.
  std::regex moves("\x1b\\[([0-9]+);([0-9]+)H");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), moves); it != std::sregex_iterator(); ++it) {
    int row = std::stoi((*it)[1]), column = std::stoi((*it)[2]);
    EXPECT_TRUE(row >= 4 && row <= 33 && column >= 11 && column <= 90) << row << ";" << column;
  }
}

TEST_F(TerminalLayout, TheSurroundIsBlackBlanksOnEveryCellOutsideTheScreen) {
  canvas.row_offset = 3;
  canvas.column_offset = 10;
  // A 101 x 37 terminal leaves 11 columns right of the screen and 4 rows below it.
  std::string out = black_surround(canvas, 101, 37);
  EXPECT_EQ(out.rfind("\x1b[0;40m", 0), 0u);
  // Replay the moves and blanks on a 101 x 37 grid.
  std::vector<std::string> grid(37, std::string(101, '.'));
  std::regex piece("\x1b\\[([0-9]+);([0-9]+)H( *)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), piece); it != std::sregex_iterator(); ++it) {
    // The grid counts from 0. at() throws if a run of blanks passes the right edge, which fails
    // the test.
    size_t row = std::stoul((*it)[1]) - 1, column = std::stoul((*it)[2]) - 1;
    for (size_t i = 0; i < static_cast<size_t>((*it)[3].length()); ++i) grid[row].at(column + i) = ' ';
  }
  for (size_t row = 0; row < 37; ++row) {
    for (size_t column = 0; column < 101; ++column) {
      bool inside = row >= 3 && row < 33 && column >= 10 && column < 90;
      EXPECT_EQ(grid[row][column], inside ? '.' : ' ') << row + 1 << ";" << column + 1;
    }
  }
}

TEST_F(TerminalLayout, AsciiLocaleGetsTransliteratedLettersAndPlainCells) {
  // This charset is plain ASCII, so every byte must be below 128 and accented letters lose their
  // accents.
  use_locale_charset("ANSI_X3.4-1968");
  canvas.plain_cells = true;
  // The literal is split so that the \x82 escape does not take in the hex digit b that follows.
  print_text(console, "d\x82" "but \x85 \x88", false);  // "début à ê" in code page 850
  draw_cell();
  std::string out = frame();
  for (char ch : out) EXPECT_LT(static_cast<unsigned char>(ch), 128u);
  EXPECT_NE(out.find("debut"), std::string::npos);
  EXPECT_NE(out.find("a"), std::string::npos);
  // The drawn cell is one blank in its most frequent colour (blue).
  EXPECT_NE(out.find("\x1b[48;2;0;0;170m "), std::string::npos) << out;
}

TEST_F(TerminalLayout, Latin1LocaleGetsItsOwnAccentedLetters) {
  use_locale_charset("ISO-8859-1");
  print_text(console, "d\x82" "but", false);
  EXPECT_NE(frame().find("d\xE9" "but"), std::string::npos);
}

TEST(TerminalAnswers, TextAreaSizeAndCellSize) {
  TerminalKeyDecoder decoder;
  // Each answer gives height before width: a 600 x 468 text area, then a 6 x 13 cell.
  decoder.feed("\x1b[4;468;600t\x1b[6;13;6t");
  auto area = decoder.next(false);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->kind, TerminalKeyDecoder::Kind::text_area_size);
  EXPECT_EQ(area->width, 600);
  EXPECT_EQ(area->height, 468);
  auto cell = decoder.next(false);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->kind, TerminalKeyDecoder::Kind::cell_size);
  EXPECT_EQ(cell->width, 6);
  EXPECT_EQ(cell->height, 13);
}

TEST(TerminalAnswers, TypedBytesAreReadInTheLocalesCharacterSet) {
  struct Case {
    const char* charset;
    std::string bytes;
    uint16_t key;
  };
  const Case cases[] = {
      {"ISO-8859-1", "\xE9", 0x82},  // é
      {"ISO-8859-1", "\xE0", 0x85},  // à
      {"UTF-8", "\xC3\xA9", 0x82},
  };
  // Each character set gets a fresh decoder. UTF-8 is restored afterwards for the tests that
  // follow.
  for (const Case& c : cases) {
    use_locale_charset(c.charset);
    TerminalKeyDecoder decoder;
    decoder.feed(c.bytes);
    auto decoded = decoder.next(false);
    ASSERT_TRUE(decoded) << c.charset;
    EXPECT_EQ(decoded->kind, TerminalKeyDecoder::Kind::key) << c.charset;
    EXPECT_EQ(decoded->key, c.key) << c.charset;
  }
  use_locale_charset("UTF-8");
}

}  // namespace
