/*
 * Checks pen_draw and pen_reset against expected pictures. Each case starts from a surface filled
 * with BACKGROUND and lists the runs a string should light. It then compares every pixel and the
 * pen's point afterwards. Cases cover the preview's frame and row moves, every direction with
 * signs and default counts, lower case and blanks, and lines crossing or lying off the surface.
 * They also cover the one-move life of B, state kept between strings, resets by clearing or
 * setting the screen, and the strings refused with error 5.
 */
#include "console/pen.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

#include <string>
#include <vector>

#include "support/test_session.h"

namespace {

// Attribute the pen tests paint the surface with first, so that drawing in black shows.
constexpr uint8_t BACKGROUND = 8;

/// A straight run of pixels from (x0, y0) to (x1, y1), both ends included, in one attribute.
struct Run {
  int x0, y0, x1, y1;
  uint8_t colour;
};

using Pixels = std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT>;

// Clips to the surface and takes the ends in either order, so a run may start or end off the
// surface.
void paint(Pixels& pixels, const Run& run) {
  for (int y = std::min(run.y0, run.y1); y <= std::max(run.y0, run.y1); ++y) {
    for (int x = std::min(run.x0, run.x1); x <= std::max(run.x0, run.x1); ++x) {
      if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) pixels[static_cast<size_t>(y * SCREEN_WIDTH + x)] = run.colour;
    }
  }
}

Pixels background_with(const std::vector<Run>& runs) {
  Pixels pixels;
  pixels.fill(BACKGROUND);
  for (const Run& run : runs) paint(pixels, run);
  return pixels;
}

// Compares every pixel and names the first few that differ.
testing::AssertionResult same_pixels(const Surface& surface, const Pixels& expected) {
  std::string differences;
  int count = 0;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const int have = pixel_at(surface, x, y), want = expected[static_cast<size_t>(y * SCREEN_WIDTH + x)];
      // Counts every difference but names only the first 8, which keeps a failure message short.
      if (have != want && ++count <= 8) {
        differences += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(have) +
                       " not " + std::to_string(want);
      }
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " pixels differ:" << differences;
}

// A fresh graphics screen painted with BACKGROUND and the pen put at (x, y).
struct PenFixture {
  TestSession t;
  Console& c = t->console;
  // Only the pixels and the point are set, so the cases that draw set their colour with C
  // themselves.
  PenFixture(int16_t x, int16_t y) {
    c.surface.pixels.fill(BACKGROUND);
    c.pen.x = x;
    c.pen.y = y;
  }
};

struct DrawCase {
  const char* commands;
  int16_t x, y;             // pen before
  std::vector<Run> lit;     // what the string lights, in order
  int16_t x_after, y_after; // pen after
};

void check_draw(const DrawCase& d) {
  SCOPED_TRACE(d.commands);
  PenFixture f(d.x, d.y);
  pen_draw(f.c, d.commands);
  EXPECT_TRUE(same_pixels(f.c.surface, background_with(d.lit)));
  EXPECT_EQ(f.c.pen.x, d.x_after);
  EXPECT_EQ(f.c.pen.y, d.y_after);
  // Every case ends with a move or has none, and pen_draw clears the flag at its start, so no case
  // may leave a blank pending.
  EXPECT_FALSE(f.c.pen.blank_pending);
}

TEST(Pen, TheFrameAndTheMovesAroundThePicture) {
  // The frame string starts from (510,150). L402 reaches x 108, D289 y 439, R402 x 510 again, U288
  // y 151, and L1 x 509; the last run's (510,151) was already lit by the move up. BM+400,1 from x
  // 109 brings the pen back to 509 one row lower.
  const DrawCase cases[] = {
      {"BM510,150", 3, 477, {}, 510, 150},
      {"BM510,150", -700, 900, {}, 510, 150},
      {"C7L402D289R402U288L1",
       510,
       150,
       {{108, 150, 510, 150, 7}, {108, 150, 108, 439, 7}, {108, 439, 510, 439, 7}, {510, 151, 510, 439, 7},
        {509, 151, 510, 151, 7}},
       509,
       151},
      {"BM+400,1", 109, 151, {}, 509, 152},
      {"BM+400,1", 109, 438, {}, 509, 439},
  };
  for (const DrawCase& d : cases) check_draw(d);
}

TEST(Pen, EachColourStringLightsThePenPixelAndTheOneToItsLeft) {
  for (uint8_t n = 0; n < 16; ++n) {
    const std::string commands = "C" + std::to_string(n) + "L1";
    // From (300,200), L1 lights (300,200) and (299,200).
    check_draw({commands.c_str(), 300, 200, {{299, 200, 300, 200, n}}, 299, 200});
  }
}

TEST(Pen, MovesInEveryDirectionWithSignsAndDefaults) {
  // C1L-3 moves right 3. C1U-2D+0 moves down 2 and then relights (50,62). BM5,-7 is absolute
  // because x has no sign, while BM-5,-7 is relative. C16 and C255 draw in 15. In C3L2C5R4 the
  // second run repaints 48 to 50 in colour 5.
  const DrawCase cases[] = {
      {"C1L0", 50, 60, {{50, 60, 50, 60, 1}}, 50, 60},
      {"C1R3", 50, 60, {{50, 60, 53, 60, 1}}, 53, 60},
      {"C1U3", 50, 60, {{50, 57, 50, 60, 1}}, 50, 57},
      {"C1D3", 50, 60, {{50, 60, 50, 63, 1}}, 50, 63},
      {"C1L", 50, 60, {{49, 60, 50, 60, 1}}, 49, 60},
      {"C1R", 50, 60, {{50, 60, 51, 60, 1}}, 51, 60},
      {"C1U", 50, 60, {{50, 59, 50, 60, 1}}, 50, 59},
      {"C1D", 50, 60, {{50, 60, 50, 61, 1}}, 50, 61},
      {"C1LD", 50, 60, {{49, 60, 50, 60, 1}, {49, 60, 49, 61, 1}}, 49, 61},
      {"C1L-3", 50, 60, {{50, 60, 53, 60, 1}}, 53, 60},
      {"C1R+3", 50, 60, {{50, 60, 53, 60, 1}}, 53, 60},
      {"C1U-2D+0", 50, 60, {{50, 60, 50, 62, 1}}, 50, 62},
      {"C1L0007", 50, 60, {{43, 60, 50, 60, 1}}, 43, 60},
      {"C2M50,70", 50, 60, {{50, 60, 50, 70, 2}}, 50, 70},
      {"C2M+0,-10", 50, 60, {{50, 50, 50, 60, 2}}, 50, 50},
      {"C2M-10,0", 50, 60, {{40, 60, 50, 60, 2}}, 40, 60},
      {"C2M+10,+0", 50, 60, {{50, 60, 60, 60, 2}}, 60, 60},
      {"BM5,-7", 50, 60, {}, 5, -7},
      {"BM-5,-7", 50, 60, {}, 45, 53},
      {"C16L0", 50, 60, {{50, 60, 50, 60, 15}}, 50, 60},
      {"C255L0", 50, 60, {{50, 60, 50, 60, 15}}, 50, 60},
      {"C3L2C5R4", 50, 60, {{48, 60, 50, 60, 3}, {48, 60, 52, 60, 5}}, 52, 60},
      {"", 50, 60, {}, 50, 60},
      {" \t ", 50, 60, {}, 50, 60},
  };
  for (const DrawCase& d : cases) check_draw(d);
}

TEST(Pen, LowerCaseBlanksAndTabsReadAsTheirPlainForms) {
  const char* pairs[][2] = {
      {"bm510,150c7l402d289r402u288l1", "BM510,150C7L402D289R402U288L1"},
      {" B M 510 , 150 C 7 L 402\tD\t289 R402 U288 L1 ", "BM510,150C7L402D289R402U288L1"},
      {"bm +400 , -1c9l 2", "BM+400,-1C9L2"},
      {"c14 r\t\t5", "C14R5"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    // Both fixtures start equal, so any difference comes only from how the string is written.
    // Blanks before a sign are skipped, as in "bm +400", but none may stand between a sign and its
    // digits.
    PenFixture loose(100, 100), plain(100, 100);
    pen_draw(loose.c, pair[0]);
    pen_draw(plain.c, pair[1]);
    EXPECT_TRUE(same_pixels(loose.c.surface, plain.c.surface.pixels));
    EXPECT_EQ(loose.c.pen.x, plain.c.pen.x);
    EXPECT_EQ(loose.c.pen.y, plain.c.pen.y);
    EXPECT_EQ(loose.c.pen.colour, plain.c.pen.colour);
  }
}

TEST(Pen, DiagonalMovesLightAConnectedLineBetweenBothEnds) {
  PenFixture f(10, 10);
  // From (10,10) to (20,15) x changes twice as much as y, so each column from 10 to 20 must hold
  // exactly one lit pixel.
  pen_draw(f.c, "C4M20,15");
  EXPECT_EQ(pixel_at(f.c.surface, 10, 10), 4);
  EXPECT_EQ(pixel_at(f.c.surface, 20, 15), 4);
  // One pixel per column along the longer axis, each next to the one before.
  int previous_y = 10;
  for (int x = 10; x <= 20; ++x) {
    int lit = 0, y_lit = -1;
    for (int y = 0; y < 30; ++y) {
      if (pixel_at(f.c.surface, x, y) == 4) {
        ++lit;
        y_lit = y;
      }
    }
    EXPECT_EQ(lit, 1) << x;
    EXPECT_LE(std::abs(y_lit - previous_y), 1) << x;
    previous_y = y_lit;
  }
}

TEST(Pen, MovesOffTheSurfaceDrawOnlyWhatIsOnItAndKeepTheExactTarget) {
  {
    PenFixture f(2, 10);
    // L5 from x 2 leaves the pen at -3 after lighting 2, 1 and 0; R6 then brings it to 3, lighting
    // 0 to 3 in colour 5.
    pen_draw(f.c, "C4L5");
    EXPECT_EQ(f.c.pen.x, -3);
    pen_draw(f.c, "C5R6");
    EXPECT_TRUE(same_pixels(f.c.surface, background_with({{0, 10, 2, 10, 4}, {0, 10, 3, 10, 5}})));
    EXPECT_EQ(f.c.pen.x, 3);
  }
  {
    PenFixture f(639, 477);
    // D10 from y 477 lights 477 to 479 and stops at 487. R3 and U12 stay wholly off the surface
    // and end at (642,475). L3 back to 639 then lights only (639,475).
    pen_draw(f.c, "C6D10R3U12");
    EXPECT_TRUE(same_pixels(f.c.surface, background_with({{639, 477, 639, 479, 6}})));
    EXPECT_EQ(f.c.pen.x, 642);
    EXPECT_EQ(f.c.pen.y, 475);
    pen_draw(f.c, "L3");
    EXPECT_TRUE(same_pixels(f.c.surface, background_with({{639, 477, 639, 479, 6}, {639, 475, 639, 475, 6}})));
  }
  {
    PenFixture f(-100, -100);
    // The square from (-100,-100) with sides of 2000 lies wholly outside the surface. The relative
    // M ends at (-150,800) without crossing it either, so nothing is lit.
    pen_draw(f.c, "C2R2000D2000L2000U2000M-50,900");
    EXPECT_TRUE(same_pixels(f.c.surface, background_with({})));
    EXPECT_EQ(f.c.pen.x, -150);
    EXPECT_EQ(f.c.pen.y, 800);
  }
  {
    // A line from off the surface through it is drawn where it crosses.
    PenFixture f(-50, 100);
    pen_draw(f.c, "C3R1000");
    EXPECT_TRUE(same_pixels(f.c.surface, background_with({{0, 100, 639, 100, 3}})));
    EXPECT_EQ(f.c.pen.x, 950);
  }
}

TEST(Pen, TheBlankFlagLastsForOneMoveOfOneString) {
  const DrawCase cases[] = {
      {"C4BL2L2", 50, 60, {{46, 60, 48, 60, 4}}, 46, 60},
      {"C4BC5L2R1", 50, 60, {{48, 60, 49, 60, 5}}, 49, 60},
      {"C4BBL2R1", 50, 60, {{48, 60, 49, 60, 4}}, 49, 60},
      {"C4BM70,60L1", 50, 60, {{69, 60, 70, 60, 4}}, 69, 60},
  };
  for (const DrawCase& d : cases) check_draw(d);

  PenFixture f(50, 60);
  pen_draw(f.c, "C4B");
  EXPECT_TRUE(f.c.pen.blank_pending);
  pen_draw(f.c, "L2");  // a B at the end of the last string does not carry over
  EXPECT_TRUE(same_pixels(f.c.surface, background_with({{48, 60, 50, 60, 4}})));
}

TEST(Pen, PositionAndColourLastFromOneStringToTheNext) {
  PenFixture f(509, 151);
  // C15L1 lights 509 and 508 in 15 and C0L1 lights 508 and 507 in 0. The later R1 draws in 0
  // again, so colour and point carry from one string to the next.
  pen_draw(f.c, "C15L1");
  pen_draw(f.c, "C0L1");
  EXPECT_TRUE(same_pixels(f.c.surface, background_with({{509, 151, 509, 151, 15}, {507, 151, 508, 151, 0}})));
  pen_draw(f.c, "R1");
  EXPECT_EQ(pixel_at(f.c.surface, 508, 151), 0);
  EXPECT_EQ(pixel_at(f.c.surface, 507, 151), 0);
  EXPECT_EQ(f.c.pen.x, 508);
}

TEST(Pen, LeavesTheTextCursorAlone) {
  PenFixture f(100, 100);
  move_cursor(f.c, 12, 34);
  pen_draw(f.c, "C7L50D50BM10,10");
  EXPECT_EQ(f.c.cursor_row, 12);
  EXPECT_EQ(f.c.cursor_column, 34);
}

TEST(Pen, ClearingOrSettingTheScreenResetsThePen) {
  TestSession t;
  Console& c = t->console;
  // Leaves a pending blank, colour 4 and a point away from the centre, all of which clear_screen
  // must undo.
  pen_draw(c, "C4BM10,20B");
  clear_screen(c);
  // 320 and 240 are PEN_HOME_X and PEN_HOME_Y, half of 640 and 480.
  EXPECT_EQ(c.pen.x, 320);
  EXPECT_EQ(c.pen.y, 240);
  EXPECT_EQ(c.pen.colour, 15);
  EXPECT_FALSE(c.pen.blank_pending);
  pen_draw(c, "L0");
  EXPECT_EQ(pixel_at(c.surface, 320, 240), 15);

  pen_draw(c, "C2BM-5,-5");
  set_graphics_screen(c);
  EXPECT_EQ(c.pen.x, 320);
  EXPECT_EQ(c.pen.y, 240);
  EXPECT_EQ(c.pen.colour, 15);

  c.pen = PenState{1, 2, 3, true};
  pen_reset(c);
  EXPECT_EQ(c.pen.x, 320);
  EXPECT_EQ(c.pen.y, 240);
  EXPECT_EQ(c.pen.colour, 15);
  EXPECT_FALSE(c.pen.blank_pending);
}

int pen_error(Console& c, std::string_view commands) {
  return error_of([&] { pen_draw(c, commands); });
}

TEST(Pen, StringsItCannotInterpretAreError5) {
  // CL1 and C lack C's number, and C-1 and C256 fall outside 0 to 255. M5, M+5, M5 6 and M1.5,2
  // lack the comma, and L+ and R-D have a sign with no digits. L123456 has six digits, and
  // L12345R1 and "L12345 " have five not at the end. R99999, BM32767,0R1 and U40000 aim outside 16
  // bits.
  const char* refused[] = {
      "X",        "C7X",        "A1",        "C",         "CL1",       "C-1L1",     "C256",       "M5",
      "M5;6",     "M,5",        "M5,",       "M+5",       "M5 6",      "L+",        "R-D",        "L123456",
      "L12345R1", "L12345 ",  "M+ 5,5",    "C7;L1",     "M1.5,2",    "R99999",    "BM32767,0R1", "U40000",
  };
  for (const char* commands : refused) {
    // A fresh session for each string, so each starts from the same state whatever the last one
    // did before its refusal.
    TestSession t;
    EXPECT_EQ(pen_error(t->console, commands), ERROR_ILLEGAL_CALL) << commands;
  }
}

TEST(Pen, FiveDigitsAreAcceptedOnlyAtTheEndOfTheString) {
  TestSession t;
  Console& c = t->console;
  // From the centre 320, L12345 (five digits at the end) goes to -12025. BM 0 , 00100 then puts x
  // at 0, so BR32767 ends exactly at int16_t's top, and BU32768 from y 0 ends at its bottom.
  pen_draw(c, "BL12345");
  EXPECT_EQ(c.pen.x, 320 - 12345);
  pen_draw(c, "BM 0 , 00100");
  EXPECT_EQ(c.pen.y, 100);
  pen_draw(c, "BR32767");
  EXPECT_EQ(c.pen.x, 32767);
  pen_draw(c, "BM0,0BU32768");
  EXPECT_EQ(c.pen.y, -32768);
}

TEST(Pen, DrawingOutsideTheGraphicsScreenIsError5) {
  TestSession t;
  // Turns graphics off, after which even the empty string is refused.
  restore_start_up_mode(t->console);
  EXPECT_EQ(pen_error(t->console, "C7L1"), ERROR_ILLEGAL_CALL);
  EXPECT_EQ(pen_error(t->console, ""), ERROR_ILLEGAL_CALL);
}

}  // namespace
