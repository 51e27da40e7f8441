// The real program in a real window (Xvfb), typed at with xdotool and read back with xwd.
#include <gtest/gtest.h>

#include "console/cp850.h"
#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"

namespace {

// Each surface pixel covers scale x scale pixels of the window: the largest whole scale that fits the screen.
struct ScreenCase {
  int width, height;
  int scale;
};

TEST(MenuWindow, MenuShownAtTheLargestWholeScaleThatFitsThenChoiceThreeClosesTheWindow) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  const ScreenCase cases[] = {
      {800, 600, 1},    // room for 640 x 480 once
      {1400, 1100, 2},  // room for twice 640 x 480, not three times
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    VirtualScreen screen(c.width, c.height);
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    TemporaryDirectory dir;
    Background program = start_korandel_on(screen, dir.path);
    Comparison shown;
    const std::string window = wait_for_menu(screen, 30, &shown);
    ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");
    EXPECT_EQ(shown.scale, c.scale);

    // The cursor mark stands where the answer begins, row 9, column 16.
    Screenshot shot = capture_window(screen, window);
    ASSERT_EQ(shot.width, c.scale * SCREEN_WIDTH);
    int lit = 0;
    for (int y = 8 * CELL_HEIGHT * c.scale; y < 9 * CELL_HEIGHT * c.scale; ++y) {
      for (int x = 15 * CELL_WIDTH * c.scale; x < 16 * CELL_WIDTH * c.scale; ++x) lit += shot.at(x, y)[0] == 255;
    }
    EXPECT_GT(lit, 0);

    type_keys(screen, window, "type 3 && xdotool key Return");
    EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
    EXPECT_EQ(windows_titled(screen, "KORANDEL").size(), 0u);
    EXPECT_EQ(read_file(dir / "korandel.err"), "");
  }
}

TEST(MenuWindow, ClosingTheWindowEndsLikeABreakWithStatus130) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  Background program = start_korandel_on(screen, dir.path);
  Comparison shown;
  const std::string window = wait_for_menu(screen, 30, &shown);
  ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");
  EXPECT_EQ(request_window_close(screen, window), "");
  EXPECT_EQ(program.wait(20), 130);
  const std::string errors = read_file(dir / "korandel.err");
  EXPECT_NE(errors.find("*Rupture*"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
}

// Refused keys beep; on a machine without sound the beep is silent, and the sound libraries' complaints about
// the devices they tried never reach standard error.
TEST(MenuWindow, BeepsLeaveStandardErrorEmpty) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  Background program = start_korandel_on(screen, dir.path);
  Comparison shown;
  const std::string window = wait_for_menu(screen, 30, &shown);
  ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");
  // Alt with a letter is refused with a beep, three times; the keys are taken in order, so the beeps have
  // sounded (or not) by the time choice 3 ends the program.
  type_keys(screen, window, "key alt+e alt+e alt+e 3 Return");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
  EXPECT_EQ(read_file(dir / "korandel.err"), "");
}

// A 24-bit BMP of 400 x 288 pixels: a 54-byte header, then the rows; its colours play no part here.
std::string picture_file() {
  std::string bmp(54 + 400 * 288 * 3, '\x40');
  bmp[0] = 'B';
  bmp[1] = 'M';
  return bmp;
}

TEST(ReportWindow, AFatalReportInTheWindowEndsWithItsErrorNumberAfterTheKey) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  write_file(dir / "pic.bmp", picture_file());
  // Started from a terminal: the report is drawn in the window and waits for a key.
  Background program = start_korandel_on(screen, dir.path, ProgramOutput::terminal);
  Comparison shown;
  const std::string window = wait_for_menu(screen, 30, &shown);
  ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");

  // Pass 1 runs to its end; pass 2 cannot open inter.bin as the output while it reads it: error 55.
  type_keys(screen, window,
            "type 1 && xdotool key Return && xdotool type pic.bmp && xdotool key Return && xdotool type pic.bmp && "
            "xdotool key Return && xdotool type inter.bin && xdotool key Return");
  // The key prompt in row 11, below the report line of row 9, shows that the program waits for the key; only
  // that row is compared.
  ExpectedScreen report;
  move_cursor(report.console, 11, 1);
  print_text(report.console, cp850("Appuyez sur une touche pour retourner au système"), false);
  const auto outside_row_11 = [](int, int y) { return y / CELL_HEIGHT != 10; };
  shown = poll_window(screen, window, 40, report.console.surface, outside_row_11);
  ASSERT_EQ(shown.differing, 0) << "no key prompt:" << shown.first << read_file(dir / "korandel.err");

  EXPECT_EQ(type_keys_until_ended(screen, window, "key space", program, 20), 55);
  const std::string errors = read_file(dir / "korandel.err");
  EXPECT_NE(errors.find("Fichier déjà ouvert"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
  EXPECT_TRUE(file_exists(dir / "inter.bin"));
}

}  // namespace
