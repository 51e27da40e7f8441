/*
 * Checks the text console's visible behaviour through fresh TestSession screens: the number form,
 * the fit rule and pending column 81, scrolling of rows 1 to 29 with graphics, glyph cells,
 * clearing, error 5 and the palette. Rows are read back as text with row and trimmed_row, and
 * pixels with pixel_at. Glyphs are checked against GLYPH_TABLE and also against PSF 1 console font
 * files that read_console_font parses independently through gzip.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <map>

#include "console/glyphs.h"
#include "support/child_process.h"
#include "support/required_tools.h"
#include "support/test_session.h"

namespace {

// A PSF version 1 console font of 8 x 16 glyphs with its Unicode table, read here on its own: the glyph rows by
// code point (the first glyph that lists it).
struct ConsoleFont {
  // Stays empty on success; the glyph test asserts it is empty before using rows.
  std::string error;  // why it could not be read
  // The 16 row bytes of a glyph, bit 7 being the left-most pixel, as the tests read them with 0x80
  // >> x.
  std::map<char32_t, std::string> rows;
};

// Decompresses the font to standard output, checks the 4-byte header, then walks the Unicode table
// after the glyph data. Any failure leaves error set and rows empty.
ConsoleFont read_console_font(const std::string& gzip_path) {
  ConsoleFont font;
  ChildRun unpacked = run_child({"/usr/bin/gzip", "-dc", gzip_path}, "", "/dev/null", current_environment(),
                                TOOL_DEADLINE_SECONDS);
  const std::string& d = unpacked.standard_output;
  // Once error is set, the check below short-circuits and the header is never inspected.
  if (unpacked.status != 0) font.error = "gzip: " + unpacked.standard_error;
  // 0x36 0x04, a mode byte (1: 512 glyphs, 2: a Unicode table follows), the glyph height.
  if (!font.error.empty() || d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] != 16 || !(d[2] & 2)) {
    // Set only when gzip itself succeeded, so a gzip failure keeps gzip's own message.
    if (font.error.empty()) font.error = gzip_path + " is no PSF 1 font of 16-row glyphs with a Unicode table";
    return font;
  }
  // Glyph data starts right after the header at 16 bytes per glyph, so with 256 glyphs the table
  // starts at 4 + 4096 = 4100.
  const size_t glyphs = (d[2] & 1) ? 512 : 256;
  size_t at = 4 + glyphs * 16;
  // The table: for each glyph in turn, 16-bit little-endian code points up to 0xFFFF; after 0xFFFE come
  // sequences, which are left out.
  size_t glyph = 0;
  bool in_sequence = false;
  // Stops at the end of the data, dropping a trailing odd byte, or once every glyph's list has
  // been closed by 0xFFFF.
  for (; at + 1 < d.size() && glyph < glyphs; at += 2) {
    // Low byte first: the bytes 0xE9 0x00 give U+00E9.
    const char32_t u = static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
    // Closes the current glyph's list and also ends any sequence part, so the next glyph's single
    // code points are read again.
    if (u == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (u == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      // emplace leaves an existing key alone, so a code point listed under two glyphs keeps the
      // first one.
      font.rows.emplace(u, d.substr(4 + glyph * 16, 16));
    }
  }
  return font;
}

struct NumberFormCase {
  double value;
  const char* form;
};

// The sign place is a blank or "-", a zero before the point is dropped (-0.25 gives "-.25 "), 1e15
// still prints whole while 1e16 turns to the D exponent form, and the exponent has at least two
// digits (D-06) and three when needed (D+300).
TEST(NumberForm, WholeFractionalAndExponentForms) {
  const NumberFormCase cases[] = {
      {0, " 0 "},
      {7, " 7 "},
      {50, " 50 "},
      {100, " 100 "},
      {-3, "-3 "},
      {1.5, " 1.5 "},
      {-0.25, "-.25 "},
      {0.001, " .001 "},
      {123456789012345, " 123456789012345 "},
      {1e15, " 1000000000000000 "},
      {1e16, " 1D+16 "},
      {1.5e20, " 1.5D+20 "},
      {1e-17, " 1D-17 "},
      {2.0 / 3.0, " .6666666666666666 "},
      {1.0 / 3.0 * 1e-5, " 3.333333333333333D-06 "},
      {0.1, " .1 "},
      {1e300, " 1D+300 "},
  };
  // The streamed value names the failing case.
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.form) << c.value;
}

// Rounding at the sixteenth significant digit can carry into a new leading digit, as in 1 or
// 1D+16.
TEST(NumberForm, RoundsHalfUpAtSixteenDigits) {
  EXPECT_EQ(number_form(0.99999999999999995), " 1 ");
  EXPECT_EQ(number_form(9999999999999999.0), " 1D+16 ");  // 17 digits: rounds up into the exponent form
}

// The progress display's spacing: column 12 leaves 11 blanks before "(", the number form of 50
// adds " 50 ", and the line end moves the cursor to row 8, column 1.
TEST(TextConsole, ProgressTextAndNumberSpacing) {
  TestSession t;
  Console& c = t->console;
  move_cursor(c, 7, 12);
  print_text(c, "(", false);
  print_number(c, 50);
  print_text(c, "%)", true);
  EXPECT_EQ(t.trimmed_row(7), std::string(11, ' ') + "( 50 %)");
  EXPECT_EQ(c.cursor_row, 8);
  EXPECT_EQ(c.cursor_column, 1);
}

// Eighty characters fill row 1 and leave the cursor pending in column 81, so the following line
// end moves only one row and "next" lands on row 2, not row 3.
TEST(TextConsole, EightyCharactersThenEndOfLineAdvancesOneRow) {
  TestSession t;
  Console& c = t->console;
  print_text(c, std::string(80, 'a'), false);
  EXPECT_EQ(c.cursor_row, 1);
  EXPECT_EQ(c.cursor_column, 81);
  // An empty text with end_line true ends the line without printing anything.
  print_text(c, "", true);
  print_text(c, "next", true);
  EXPECT_EQ(t.trimmed_row(2), "next");
}

TEST(TextConsole, FitRuleMovesTextThatDoesNotFitToTheNextRow) {
  TestSession t;
  Console& c = t->console;
  move_cursor(c, 3, 70);
  // Only 11 cells remain from column 70, so all 20 characters move to row 4, column 1 and row 3
  // stays blank.
  print_text(c, std::string(20, 'x'), false);
  EXPECT_EQ(t.trimmed_row(3), "");
  EXPECT_EQ(t.trimmed_row(4), std::string(20, 'x'));

  move_cursor(c, 10, 61);
  // Column 61 leaves exactly 20 cells, so the text fits up to column 80 and the cursor is left
  // pending in column 81 of the same row.
  print_text(c, std::string(20, 'y'), false);
  EXPECT_EQ(t.row(10).substr(60), std::string(20, 'y'));
  EXPECT_EQ(c.cursor_row, 10);
  EXPECT_EQ(c.cursor_column, 81);

  // Longer than a row: starts in column 1 and wraps.
  move_cursor(c, 20, 5);
  // 85 characters fit on no row, so they start at row 21, column 1: 80 fill row 21 and the other 5
  // wrap onto row 22.
  print_text(c, std::string(85, 'z'), false);
  EXPECT_EQ(t.row(21), std::string(80, 'z'));
  EXPECT_EQ(t.trimmed_row(22), "zzzzz");
}

TEST(TextConsole, EndOfLineOnRow29ScrollsRowsOneTo29Only) {
  TestSession t;
  Console& c = t->console;
  for (int r = 1; r <= 30; ++r) {
    move_cursor(c, r, 1);
    print_text(c, "row" + std::to_string(r), false);
  }
  move_cursor(c, 29, 10);
  // A line end on row 29 shifts rows 1 to 29 up one row: row 1 gets "row2", row 28 gets "row29",
  // row 29 is blank, and row 30 keeps its own text.
  print_text(c, "", true);
  EXPECT_EQ(t.trimmed_row(1), "row2");
  EXPECT_EQ(t.trimmed_row(28), "row29");
  EXPECT_EQ(t.trimmed_row(29), "");
  EXPECT_EQ(t.trimmed_row(30), "row30");
  EXPECT_EQ(c.cursor_row, 29);
  EXPECT_EQ(c.cursor_column, 1);
  // Row 30 scrolls the area too, and stays itself.
  move_cursor(c, 30, 1);
  // From row 30 the area scrolls again, so "row29" moves to row 27, and the cursor goes to row 29,
  // not to a row 31.
  print_text(c, "", true);
  EXPECT_EQ(t.trimmed_row(27), "row29");
  EXPECT_EQ(t.trimmed_row(30), "row30");
  EXPECT_EQ(c.cursor_row, 29);
}

TEST(TextConsole, ScrollingMovesGraphicsWithTheText) {
  TestSession t;
  Console& c = t->console;
  // y = 83 lies in row 6 (pixels 80 to 95); one scroll must move it to y = 67 in row 5 and blank
  // its old place.
  set_pixel(c.surface, 100, 16 * 5 + 3, 4);  // on row 6
  move_cursor(c, 29, 1);
  print_text(c, "", true);
  EXPECT_EQ(pixel_at(c.surface, 100, 16 * 4 + 3), 4);
  EXPECT_EQ(pixel_at(c.surface, 100, 16 * 5 + 3), 0);
}

TEST(TextConsole, CharacterCellsHoldTheGlyphInWhiteOnBlack) {
  TestSession t;
  Console& c = t->console;
  // Colour 9 from x = 8 to 23 at y = 21 lies under cell (row 2, column 2), which covers x 8 to 15,
  // and also under the next cell.
  for (int x = 0; x < 16; ++x) set_pixel(c.surface, 8 + x, 16 + 5, 9);  // graphics under the cell
  move_cursor(c, 2, 2);
  print_text(c, "\x82", false);  // é
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool lit = GLYPH_TABLE[0x82][y] & (0x80 >> x);
      // The whole cell is overwritten, lit pixels with 15 and all others with 0, so the graphics
      // under it are erased.
      EXPECT_EQ(pixel_at(c.surface, 8 + x, 16 + y), lit ? 15 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel_at(c.surface, 16, 16 + 5), 9);  // the next cell is untouched
  int lit = 0;
  for (int y = 0; y < 16; ++y) lit += __builtin_popcount(GLYPH_TABLE[0x82][y]);
  EXPECT_GT(lit, 10);  // the é has a real glyph
}

// The glyphs are compared with the console font files themselves, not with the table the program draws from:
// the accented letters come from Uni2-VGA16, which has no half blocks; those come from the Terminus font.
TEST(TextConsole, GlyphsOnTheScreenAreThoseOfTheConsoleFontFiles) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/gzip");
  const ConsoleFont vga = read_console_font("/usr/share/consolefonts/Uni2-VGA16.psf.gz");
  const ConsoleFont terminus = read_console_font("/usr/share/consolefonts/Vietnamese-TerminusBoldVGA16.psf.gz");
  ASSERT_EQ(vga.error, "");
  ASSERT_EQ(terminus.error, "");
  struct GlyphCase {
    uint8_t byte;  // code page 850
    char32_t code_point;
    const ConsoleFont* font;
  };
  const GlyphCase cases[] = {
      {0x82, U'é', &vga},      {0x8A, U'è', &vga},      {0x85, U'à', &vga},
      {0x87, U'ç', &vga},      {0xDF, U'\u2580', &terminus}, {0xDC, U'\u2584', &terminus},
  };
  EXPECT_EQ(vga.rows.count(U'\u2580') + vga.rows.count(U'\u2584'), 0u);  // the first font truly lacks them
  for (const GlyphCase& g : cases) {
    SCOPED_TRACE(static_cast<int>(g.byte));
    auto found = g.font->rows.find(g.code_point);
    ASSERT_NE(found, g.font->rows.end());
    const std::string& rows = found->second;
    // A fresh session for each byte, so an earlier case leaves nothing in the checked cell.
    TestSession t;
    // Row 3, column 5 is the cell whose top-left pixel is x = 32, y = 32, as the pixel check below
    // computes.
    move_cursor(t->console, 3, 5);
    print_text(t->console, std::string(1, static_cast<char>(g.byte)), false);
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The row byte is read as unsigned before bit 7 is tested as the left-most pixel.
        const bool in_font = static_cast<uint8_t>(rows[static_cast<size_t>(y)]) & (0x80 >> x);
        lit += in_font;
        ASSERT_EQ(pixel_at(t->console.surface, 4 * 8 + x, 2 * 16 + y), in_font ? 15 : 0) << x << "," << y;
      }
    }
    EXPECT_GT(lit, 10);
  }
}

TEST(TextConsole, EveryPrintableCodePage850ByteHasAGlyph) {
  for (int b = 0x21; b < 256; ++b) {
    if (b == 0x7F || b == 0xFF) continue;  // delete and no-break space
    int lit = 0;
    // Counts non-zero rows, so each glyph needs at least one lit row; space (0x20) is outside the
    // loop.
    for (int y = 0; y < 16; ++y) lit += GLYPH_TABLE[b][y] != 0;
    EXPECT_GT(lit, 0) << "byte " << b;
  }
}

TEST(TextConsole, ClearScreenBlanksEverythingAndResetsCursorAndPen) {
  TestSession t;
  Console& c = t->console;
  print_text(c, "hello", true);
  set_pixel(c.surface, 600, 470, 7);
  // Values unlike the defaults, so the reset to 320, 240, colour 15 and no pending blank can be
  // seen.
  c.pen = PenState{5, 6, 3, true};
  clear_screen(c);
  // Covers every pixel, including the one set at (600, 470) on row 30.
  for (uint8_t p : c.surface.pixels) ASSERT_EQ(p, 0);
  EXPECT_EQ(c.cursor_row, 1);
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.pen.x, 320);
  EXPECT_EQ(c.pen.y, 240);
  EXPECT_EQ(c.pen.colour, 15);
  EXPECT_FALSE(c.pen.blank_pending);
}

TEST(TextConsole, CursorOutsideTheGridIsError5) {
  TestSession t;
  // Each place lies one step outside an edge; column 81 is refused here even though printing can
  // leave the cursor pending there.
  const int places[][2] = {{0, 1}, {31, 1}, {1, 0}, {1, 81}};
  for (auto& p : places) {
    try {
      move_cursor(t->console, p[0], p[1]);
      FAIL() << p[0] << "," << p[1];
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error_number, ERROR_ILLEGAL_CALL);
    }
  }
  // The bottom-right cell is still inside the grid.
  move_cursor(t->console, 30, 80);
  EXPECT_EQ(t->console.cursor_row, 30);
}

TEST(TextConsole, GraphicsScreenThatCannotOpenIsError5) {
  Console c;
  UnavailableDisplay none;
  c.display = &none;
  try {
    set_graphics_screen(c);
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.error_number, ERROR_ILLEGAL_CALL);
  }
  // The failed switch leaves graphics_on false.
  EXPECT_FALSE(c.graphics_on);
}

TEST(TextConsole, PaletteIsTheSixteenColourScreensPalette) {
  // Six-bit component levels 0, 21, 42 and 63, scaled to 8 bits with truncation: 42 × 255 / 63 =
  // 170, 21 gives 85 and 63 gives 255.
  const int six_bit[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                              {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(SCREEN_PALETTE[i].red, six_bit[i][0] * 255 / 63) << i;
    EXPECT_EQ(SCREEN_PALETTE[i].green, six_bit[i][1] * 255 / 63) << i;
    EXPECT_EQ(SCREEN_PALETTE[i].blue, six_bit[i][2] * 255 / 63) << i;
  }
}

}  // namespace
