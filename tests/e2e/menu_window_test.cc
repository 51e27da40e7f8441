// The real program in a real window (Xvfb), typed at with xdotool and read back with xwd.
#include <gtest/gtest.h>

#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"

namespace {

// korandel started in a window on an 800 x 600 screen: the window shows at scale 1.
struct MenuWindow : testing::Test {
  VirtualScreen screen{800, 600};
  TemporaryDirectory dir;
  Background program;
  std::string window;

  void SetUp() override {
    if (!virtual_screen_tools_available()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert not installed";
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    program = start_korandel_on(screen, dir.path);
    window = wait_for_window(screen, "KORANDEL", 20);
    ASSERT_FALSE(window.empty()) << read_file(dir / "korandel.err");
  }
};

TEST_F(MenuWindow, MenuShownAtScaleOneAndChoiceThreeClosesTheWindow) {

  Comparison shown = poll_window(screen, window, 20, expected_menu(""), in_cell(9, 16));
  EXPECT_EQ(shown.differing, 0) << shown.first;  // -1 would say the window is not 640 x 480: not at scale 1
  Screenshot shot = capture_window(screen, window);
  ASSERT_EQ(shot.width, SCREEN_WIDTH);
  ASSERT_EQ(shot.height, SCREEN_HEIGHT);
  // The cursor mark stands where the answer begins, row 9, column 16.
  int lit = 0;
  for (int y = 8 * CELL_HEIGHT; y < 9 * CELL_HEIGHT; ++y) {
    for (int x = 15 * CELL_WIDTH; x < 16 * CELL_WIDTH; ++x) lit += shot.at(x, y)[0] == 255;
  }
  EXPECT_GT(lit, 0);

  type_keys(screen, window, "type 3 && xdotool key Return");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
  EXPECT_EQ(run_on(screen, "xdotool search --name '^KORANDEL$' 2>/dev/null"), "");
}

TEST_F(MenuWindow, ClosingTheWindowEndsLikeABreakWithStatus130) {
  request_window_close(screen, window);
  EXPECT_EQ(program.wait(20), 130);
  EXPECT_NE(read_file(dir / "korandel.err").find("*Rupture*"), std::string::npos);
}

TEST(LargeScreenWindow, ShowsTheScreenAtTheLargestWholeScaleThatFits) {
  if (!virtual_screen_tools_available()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert not installed";
  VirtualScreen screen(1400, 1100);  // room for twice 640 x 480, not three times
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;
  Background program = start_korandel_on(screen, dir.path);
  std::string window = wait_for_window(screen, "KORANDEL", 20);
  ASSERT_FALSE(window.empty()) << read_file(dir / "korandel.err");
  // Each pixel of the surface covers 2 x 2 pixels of the window: compare the window, halved, with the menu.
  Surface expected = expected_menu("");
  int differing = -1;
  for (int attempt = 0; attempt < 200 && differing != 0; ++attempt) {
    Screenshot shot = capture_window(screen, window);
    if (shot.width != 2 * SCREEN_WIDTH || shot.height != 2 * SCREEN_HEIGHT) continue;
    differing = 0;
    for (int y = 0; y < 2 * SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < 2 * SCREEN_WIDTH; ++x) {
        if (in_cell(9, 16)(x / 2, y / 2)) continue;
        const Rgb& want = SCREEN_PALETTE[pixel_at(expected, x / 2, y / 2)];
        const uint8_t* got = shot.at(x, y);
        differing += got[0] != want.red || got[1] != want.green || got[2] != want.blue;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  type_keys(screen, window, "type 3 && xdotool key Return");
  EXPECT_EQ(program.wait(20), 0);
}

}  // namespace
