#include "console/text_console.h"

#include <gtest/gtest.h>

#include "console/glyphs.h"
#include "support/test_session.h"

namespace {

struct NumberFormCase {
  double value;
  const char* form;
};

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
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.form) << c.value;
}

TEST(NumberForm, RoundsHalfUpAtSixteenDigits) {
  EXPECT_EQ(number_form(0.99999999999999995), " 1 ");
  EXPECT_EQ(number_form(9999999999999999.0), " 1D+16 ");  // 17 digits: rounds up into the exponent form
}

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

TEST(TextConsole, EightyCharactersThenEndOfLineAdvancesOneRow) {
  TestSession t;
  Console& c = t->console;
  print_text(c, std::string(80, 'a'), false);
  EXPECT_EQ(c.cursor_row, 1);
  EXPECT_EQ(c.cursor_column, 81);
  print_text(c, "", true);
  print_text(c, "next", true);
  EXPECT_EQ(t.trimmed_row(2), "next");
}

TEST(TextConsole, FitRuleMovesTextThatDoesNotFitToTheNextRow) {
  TestSession t;
  Console& c = t->console;
  move_cursor(c, 3, 70);
  print_text(c, std::string(20, 'x'), false);
  EXPECT_EQ(t.trimmed_row(3), "");
  EXPECT_EQ(t.trimmed_row(4), std::string(20, 'x'));

  move_cursor(c, 10, 61);
  print_text(c, std::string(20, 'y'), false);
  EXPECT_EQ(t.row(10).substr(60), std::string(20, 'y'));
  EXPECT_EQ(c.cursor_row, 10);
  EXPECT_EQ(c.cursor_column, 81);

  // Longer than a row: starts in column 1 and wraps.
  move_cursor(c, 20, 5);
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
  print_text(c, "", true);
  EXPECT_EQ(t.trimmed_row(1), "row2");
  EXPECT_EQ(t.trimmed_row(28), "row29");
  EXPECT_EQ(t.trimmed_row(29), "");
  EXPECT_EQ(t.trimmed_row(30), "row30");
  EXPECT_EQ(c.cursor_row, 29);
  EXPECT_EQ(c.cursor_column, 1);
  // Row 30 scrolls the area too, and stays itself.
  move_cursor(c, 30, 1);
  print_text(c, "", true);
  EXPECT_EQ(t.trimmed_row(27), "row29");
  EXPECT_EQ(t.trimmed_row(30), "row30");
  EXPECT_EQ(c.cursor_row, 29);
}

TEST(TextConsole, ScrollingMovesGraphicsWithTheText) {
  TestSession t;
  Console& c = t->console;
  set_pixel(c.surface, 100, 16 * 5 + 3, 4);  // on row 6
  move_cursor(c, 29, 1);
  print_text(c, "", true);
  EXPECT_EQ(pixel_at(c.surface, 100, 16 * 4 + 3), 4);
  EXPECT_EQ(pixel_at(c.surface, 100, 16 * 5 + 3), 0);
}

TEST(TextConsole, CharacterCellsHoldTheGlyphInWhiteOnBlack) {
  TestSession t;
  Console& c = t->console;
  for (int x = 0; x < 16; ++x) set_pixel(c.surface, 8 + x, 16 + 5, 9);  // graphics under the cell
  move_cursor(c, 2, 2);
  print_text(c, "\x82", false);  // é
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool lit = GLYPH_TABLE[0x82][y] & (0x80 >> x);
      EXPECT_EQ(pixel_at(c.surface, 8 + x, 16 + y), lit ? 15 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(pixel_at(c.surface, 16, 16 + 5), 9);  // the next cell is untouched
  int lit = 0;
  for (int y = 0; y < 16; ++y) lit += __builtin_popcount(GLYPH_TABLE[0x82][y]);
  EXPECT_GT(lit, 10);  // the é has a real glyph
}

TEST(TextConsole, EveryPrintableCodePage850ByteHasAGlyph) {
  for (int b = 0x21; b < 256; ++b) {
    if (b == 0x7F || b == 0xFF) continue;  // delete and no-break space
    int lit = 0;
    for (int y = 0; y < 16; ++y) lit += GLYPH_TABLE[b][y] != 0;
    EXPECT_GT(lit, 0) << "byte " << b;
  }
}

TEST(TextConsole, ClearScreenBlanksEverythingAndResetsCursorAndPen) {
  TestSession t;
  Console& c = t->console;
  print_text(c, "hello", true);
  set_pixel(c.surface, 600, 470, 7);
  c.pen = PenState{5, 6, 3, true};
  clear_screen(c);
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
  const int places[][2] = {{0, 1}, {31, 1}, {1, 0}, {1, 81}};
  for (auto& p : places) {
    try {
      move_cursor(t->console, p[0], p[1]);
      FAIL() << p[0] << "," << p[1];
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error_number, ERROR_ILLEGAL_CALL);
    }
  }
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
  EXPECT_FALSE(c.graphics_on);
}

TEST(TextConsole, PaletteIsTheSixteenColourScreensPalette) {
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
