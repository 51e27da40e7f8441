// korandel show in the real window (Xvfb, keys typed with xdotool): the window shows, pixel for pixel, the view
// that the same command writes as PNG, and follows the keys 2, s and 1; q, Esc, closing, destroying the window or
// killing its client end it (0), Ctrl+C and SIGINT interrupt it (130).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/held_display.h"
#include "e2e/png_pixels.h"
#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"
#include "support/required_tools.h"

namespace {

// The pixels of a PNG file, 3 bytes each, row by row; empty when it cannot be read.
Screenshot read_png(const std::string& path) {
  Screenshot png;
  read_png_pixels(path, png.width, png.height, png.rgb);
  return png;
}

struct ShowWindow : testing::Test {
  VirtualScreen screen{1024, 768};
  TemporaryDirectory dir;
  std::unique_ptr<HeldDisplay> held;
  Background program;
  std::string window;

  ProgramRun korandel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  }

  void SetUp() override {
    KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    held = std::make_unique<HeldDisplay>(screen.display);
    ASSERT_NE(held->connection, nullptr);
    ASSERT_EQ(korandel({"pattern", "bars", "1.bmp"}).status, 0);
    ASSERT_EQ(korandel({"pattern", "crosshatch", "2.bmp"}).status, 0);
    ASSERT_EQ(korandel({"build", "1.bmp", "2.bmp", "e.bin"}).status, 0);
    for (const auto& [file, options] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"1.png", {}},
                                                                       {"2.png", {"--picture", "2"}},
                                                                       {"2s.png", {"--picture", "2", "--safe-areas"}},
                                                                       {"1s.png", {"--safe-areas"}}}) {
      std::vector<std::string> arguments = {"show", "e.bin"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.push_back(file);
      ASSERT_EQ(korandel(arguments).status, 0) << file;
    }
    program = start_on(screen, {korandel_binary(), "show", "e.bin"}, dir.path, dir / "show");
    window = wait_for_window(screen, "korandel show", 20);
    ASSERT_FALSE(window.empty()) << read_file(dir / "show.err");
  }

  // Reads the window back until it shows the PNG `file` pixel for pixel, up to 10 seconds.
  void expect_window_shows(const std::string& file) {
    const Screenshot expected = read_png(dir / file);
    ASSERT_EQ(expected.width, 768);
    Screenshot shot;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      shot = capture_window(screen, window);
      if (shot.width == expected.width && shot.height == expected.height && shot.rgb == expected.rgb) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "the window (" << shot.width << " x " << shot.height << ") does not show " << file;
  }
};

TEST_F(ShowWindow, ShowsTheViewAndFollowsTheKeysUntilQ) {
  expect_window_shows("1.png");
  type_keys(screen, window, "key 2");
  expect_window_shows("2.png");
  type_keys(screen, window, "key s");
  expect_window_shows("2s.png");
  type_keys(screen, window, "key 1");
  expect_window_shows("1s.png");
  type_keys(screen, window, "key q");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "show.err");
  EXPECT_EQ(read_file(dir / "show.out").substr(0, 17), "1er bloc : 3 rang");
}

TEST_F(ShowWindow, ClosingTheWindowEndsIt) {
  expect_window_shows("1.png");
  EXPECT_EQ(request_window_close(screen, window), "");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "show.err");
}

// How the view is ended from outside, and the status it ends with: the user's own end (a key, the window
// destroyed or its client killed, as the dialogue's window takes them) 0; an interruption 130, as in the terminal.
enum class Ending { escape, destroyed, client_killed, ctrl_c, sigint };

struct EndingCase {
  const char* name;
  Ending ending;
  int status;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

struct ShowWindowEnds : ShowWindow, testing::WithParamInterface<EndingCase> {};

TEST_P(ShowWindowEnds, EndsWithTheStatusOfItsKindAndNoWordFromTheWindowSystem) {
  const EndingCase& c = GetParam();
  expect_window_shows("1.png");
  switch (c.ending) {
    case Ending::escape: type_keys(screen, window, "key Escape"); break;
    case Ending::destroyed: EXPECT_EQ(destroy_window(screen, window), ""); break;
    case Ending::client_killed: EXPECT_EQ(kill_window_client(screen, window), ""); break;
    case Ending::ctrl_c: type_keys(screen, window, "key ctrl+c"); break;
    case Ending::sigint: ASSERT_EQ(kill(program.pid, SIGINT), 0); break;
  }
  EXPECT_EQ(program.wait(20), c.status) << read_file(dir / "show.err");
  EXPECT_EQ(read_file(dir / "show.err"), "");
}

INSTANTIATE_TEST_SUITE_P(Window, ShowWindowEnds,
                         testing::Values(EndingCase{"escape", Ending::escape, 0},
                                         EndingCase{"destroyed", Ending::destroyed, 0},
                                         EndingCase{"client_killed", Ending::client_killed, 0},
                                         EndingCase{"ctrl_c", Ending::ctrl_c, 130},
                                         EndingCase{"sigint", Ending::sigint, 130}),
                         [](const testing::TestParamInfo<EndingCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
