// The real program in a real window (Xvfb), typed at with xdotool and read back with xwd.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "console/cp850.h"
#include "console/text_console.h"
#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "platform/offscreen_display.h"

namespace {

// The menu as it must look, drawn by the console itself on a surface nobody sees.
Surface expected_menu() {
  Console console;
  OffscreenDisplay display;
  console.display = &display;
  set_graphics_screen(console);
  const std::string lines[] = {
      "*************** KORANDEL ****************",
      "2 IMAGES AU FORMAT BITMAP (24 bits non compress\x82) DE DIMENSION 400 * 288 PIXELS ",
      "===> les images doivent se trouver dans le m\x88me repertoire !!!",
      "",
      " 1 - pour transformer les 2 images au format BMP vers un fichier binaire",
      " 2 - pour visualiser une image au format BMP",
      " 3 - pour sortir",
      "",
      " votre choix ? ",
  };
  for (const auto& line : lines) print_text(console, line, line != lines[8]);
  return console.surface;
}

// Pixels of the window that differ from `expected`, outside the cell of row `skip_row`, column `skip_column`.
int differing_pixels(const Screenshot& shot, const Surface& expected, int skip_row, int skip_column) {
  int differing = 0;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      if (y / CELL_HEIGHT + 1 == skip_row && x / CELL_WIDTH + 1 == skip_column) continue;
      const Rgb& want = SCREEN_PALETTE[pixel_at(expected, x, y)];
      const uint8_t* got = shot.at(x, y);
      if (got[0] != want.red || got[1] != want.green || got[2] != want.blue) ++differing;
    }
  }
  return differing;
}

TEST(MenuWindow, MenuShownAtScaleOneAndChoiceThreeClosesTheWindow) {
  if (!virtual_screen_tools_available()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert not installed";
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  Background program = start_korandel_on(screen, dir.path);
  std::string window = wait_for_window(screen, "KORANDEL", 20);
  ASSERT_FALSE(window.empty()) << read_file(dir / "korandel.err");

  Surface expected = expected_menu();
  Screenshot shot;
  int differing = -1;
  for (int attempt = 0; attempt < 100 && differing != 0; ++attempt) {
    shot = capture_window(screen, window);
    if (shot.width == SCREEN_WIDTH && shot.height == SCREEN_HEIGHT) differing = differing_pixels(shot, expected, 9, 16);
    if (differing != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(shot.width, SCREEN_WIDTH);  // scale 1 on an 800 x 600 screen
  ASSERT_EQ(shot.height, SCREEN_HEIGHT);
  EXPECT_EQ(differing, 0);
  // The cursor mark stands where the answer begins, row 9, column 16.
  int lit = 0;
  for (int y = 8 * CELL_HEIGHT; y < 9 * CELL_HEIGHT; ++y) {
    for (int x = 15 * CELL_WIDTH; x < 16 * CELL_WIDTH; ++x) lit += shot.at(x, y)[0] == 255;
  }
  EXPECT_GT(lit, 0);

  run_on(screen, "xdotool windowfocus --sync " + window + " && xdotool type 3 && xdotool key Return");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
  EXPECT_EQ(run_on(screen, "xdotool search --name '^KORANDEL$' 2>/dev/null"), "");
}

TEST(MenuWindow, ClosingTheWindowEndsLikeABreakWithStatus130) {
  if (!virtual_screen_tools_available()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert not installed";
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  Background program = start_korandel_on(screen, dir.path);
  std::string window = wait_for_window(screen, "KORANDEL", 20);
  ASSERT_FALSE(window.empty());
  request_window_close(screen, window);
  EXPECT_EQ(program.wait(20), 130);
  EXPECT_NE(read_file(dir / "korandel.err").find("*Rupture*"), std::string::npos);
}

}  // namespace
