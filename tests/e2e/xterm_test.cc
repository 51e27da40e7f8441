// The real program in xterm under Xvfb, as a VT340: with a font whose cells hold 8 x 16 pixels the preview's
// picture arrives as sixel graphics, and a font change redraws it at the new cell size; with xterm's default
// 6 x 13 font it arrives as half blocks, every line of it kept. Alt with a letter arrives as Esc and the letter.
// `script` records what the program wrote.
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <map>
#include <regex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/held_display.h"
#include "e2e/png_pixels.h"
#include "e2e/run_program.h"
#include "support/required_tools.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"

namespace {

const std::string TITLE = "KORANDEL-XTERM";

// How many sixel images of each cell size (width x height in pixels) the program wrote.
std::map<std::string, int> sixel_cell_sizes(const std::string& written) {
  std::map<std::string, int> sizes;
  static const std::regex image("\x1bP[0-9;]*q\"1;1;([0-9]+);([0-9]+)");
  for (auto it = std::sregex_iterator(written.begin(), written.end(), image); it != std::sregex_iterator(); ++it) {
    ++sizes[(*it)[1].str() + "x" + (*it)[2].str()];
  }
  return sizes;
}

std::string describe(const std::map<std::string, int>& sizes) {
  std::string text;
  for (const auto& [size, count] : sizes) text += " " + std::to_string(count) + " of " + size + ";";
  return text;
}

struct XtermVt340 : testing::Test {
  VirtualScreen screen{1280, 1024};
  TemporaryDirectory dir;
  Background terminal;
  std::string window;
  std::unique_ptr<HeldDisplay> held;

  // xterm's font: 10 x 20 pixels, with 12 x 24 as the next larger one of its font menu.
  virtual std::vector<std::string> font_arguments() const {
    return {"-fn", "10x20", "-xrm", "XTerm*font6: 12x24"};
  }

  void SetUp() override {
    KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS, "/usr/bin/xterm", "/usr/bin/script");
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    // A connection held for the whole test: the server never resets between its clients, so a client that
    // connects while the previous one leaves (xdotool's searches, the program starting) is not turned away.
    held = std::make_unique<HeldDisplay>(screen.display);
    ASSERT_NE(held->connection, nullptr);
    std::string picture;
    for (int i = 0; i < 400 * 288; ++i) picture += i < 400 * 144 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
    write_file(dir / "PIC.BMP", picture);
    // korandel sees no window system, so it takes the terminal; script keeps every byte it writes.
    // Their process ids are noted, so that a failed test can end them too.
    const std::string command = "echo $$ > script.pid; exec script -q -f -c 'echo $$ > korandel.pid; exec env -u DISPLAY "
                                "-u WAYLAND_DISPLAY " + korandel_binary() + "' written.raw";
    // LC_ALL=C: a title that xdotool can read, whatever the machine's locale.
    std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C", "/usr/bin/xterm", "-ti", "vt340", "-T", TITLE,
                                     "-geometry", "100x36"};
    for (const std::string& argument : font_arguments()) argv.push_back(argument);
    for (const char* argument : {"-e", "/bin/sh", "-c"}) argv.push_back(argument);
    argv.push_back(command);
    terminal = start_on(screen, argv, dir.path, "");
    window = wait_for_window(screen, TITLE, 20);
    ASSERT_FALSE(window.empty());
    // Only cells that change are written: the words of a line arrive without the blanks between them.
    ASSERT_TRUE(wait_written("choix", 20)) << written();
  }

  void TearDown() override {
    // script and korandel outlive a killed xterm: end them first, by the ids they noted.
    for (const char* name : {"korandel.pid", "script.pid"}) {
      int pid = std::atoi(read_file(dir / name).c_str());
      if (pid > 0 && terminal.pid > 0) kill(pid, SIGKILL);
    }
  }

  std::string written() { return read_file(dir / "written.raw"); }

  // Waits up to `seconds` until `text` is written past the first `offset` bytes.
  bool wait_written_after(const std::string& text, size_t offset, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const std::string all = written();
      if (all.size() > offset && all.find(text, offset) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool wait_written(const std::string& text, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (written().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void show_preview(bool sixel = true) {
    type_keys(screen, window, "type 2 && xdotool key Return");
    ASSERT_TRUE(wait_written("exit):", 10)) << written();
    type_keys(screen, window, "type PIC.BMP && xdotool key Return");
    ASSERT_TRUE(wait_written("continuer", 10)) << written();
    // The frame goes on past its text rows with the picture's rows, as fast as the terminal takes them.
    if (sixel) wait_sixel_images(1, 10);
  }

  // Every cell of the frame and the picture (rows 10 to 28, columns 14 to 64) is one image.
  static constexpr int PICTURE_CELLS = 19 * 51;

  // Waits up to `seconds` until the picture has been drawn whole at `sizes` cell sizes; what was drawn.
  std::map<std::string, int> wait_sixel_images(size_t sizes, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::map<std::string, int> drawn;
    for (;;) {
      drawn = sixel_cell_sizes(written());
      bool whole = drawn.size() >= sizes;
      for (const auto& [size, count] : drawn) whole = whole && count >= PICTURE_CELLS;
      if (whole || std::chrono::steady_clock::now() >= until) return drawn;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void quit_from_preview() {
    type_keys(screen, window, "key space && xdotool key BackSpace 3 Return");
    EXPECT_TRUE(wait_written("COMMAND_EXIT_CODE=\"0\"", 20)) << written().substr(written().size() - 300);
    EXPECT_EQ(terminal.wait(20), 0);
  }
};

TEST_F(XtermVt340, ThePreviewArrivesAsSixelGraphics) {
  show_preview();
  std::map<std::string, int> sizes = sixel_cell_sizes(written());
  ASSERT_EQ(sizes.size(), 1u) << "no sixel images, or several cell sizes:" << describe(sizes);
  EXPECT_GE(sizes.begin()->second, PICTURE_CELLS);
  // No half blocks instead.
  EXPECT_EQ(written().find("\xE2\x96\x80"), std::string::npos);
  quit_from_preview();
}

TEST_F(XtermVt340, AFontChangeRedrawsThePictureAtTheNewCellSize) {
  show_preview();
  std::map<std::string, int> before = sixel_cell_sizes(written());
  ASSERT_EQ(before.size(), 1u);
  type_keys(screen, window, "key shift+KP_Add");  // xterm's "larger font"
  std::map<std::string, int> after = wait_sixel_images(2, 10);
  ASSERT_EQ(after.size(), 2u) << "the picture was not drawn again at another cell size:" << describe(after);
  // Drawn whole again at the new size.
  for (const auto& [size, count] : after) EXPECT_GE(count, PICTURE_CELLS) << size;
  quit_from_preview();
}

TEST_F(XtermVt340, AltWithALetterIsRefusedWithTheBellAndTypesNothing) {
  // Alt+E arrives as Esc and "e": a key the answer refuses, with the bell. Sent by xterm as the eight-bit
  // character of "e" with its top bit set, it would be a character the C locale does not know, dropped in silence.
  const size_t before = written().size();
  type_keys(screen, window, "key alt+e");
  EXPECT_TRUE(wait_written_after("\a", before, 10)) << written().substr(before);
  type_keys(screen, window, "key 3 Return");
  EXPECT_TRUE(wait_written("COMMAND_EXIT_CODE=\"0\"", 20)) << written().substr(written().size() - 300);
  EXPECT_EQ(terminal.wait(20), 0);
}

// xterm's default font: 6 x 13 pixels a cell, too small for the screen's 8 x 16.
struct XtermVt340DefaultFont : XtermVt340 {
  std::vector<std::string> font_arguments() const override { return {}; }
};

// The drawn cells written: half blocks, or coloured blanks where the locale has no half block (here, C).
size_t drawn_cells(const std::string& written) {
  static const std::regex cell("\x1b\\[48;2;[0-9]+;[0-9]+;[0-9]+m( |\xE2\x96\x80)");
  return static_cast<size_t>(std::distance(std::sregex_iterator(written.begin(), written.end(), cell), std::sregex_iterator()));
}

TEST_F(XtermVt340DefaultFont, ThePreviewArrivesAsCellsWhereSixelWouldLoseLines) {
  show_preview(false);
  std::string drawn = written();
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       drawn_cells(drawn) < static_cast<size_t>(PICTURE_CELLS) && std::chrono::steady_clock::now() < until;
       drawn = written()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(drawn_cells(drawn), static_cast<size_t>(PICTURE_CELLS));
  EXPECT_EQ(sixel_cell_sizes(drawn).size(), 0u) << describe(sixel_cell_sizes(drawn));
  quit_from_preview();
}

// korandel show in xterm as a VT340 of exactly 80 x 30, the smallest terminal the dialogue takes: one sixel image
// of the view itself at the terminal's own pixel size, 4:3, as large as 80 columns and 29 rows hold (the last
// row is left free: an image that reaches it scrolls the terminal), centred, on black. Each part of the view
// that is one colour over a few pixels shows that very colour where the scale puts it.
class ShowInXtermVt340 : public testing::TestWithParam<const char*> {};

TEST_P(ShowInXtermVt340, DrawsTheViewScaledToTheTerminalInItsOwnColours) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS, "/usr/bin/xterm");
  VirtualScreen screen(1280, 1024);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  HeldDisplay held(screen.display);
  TemporaryDirectory dir;
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"pattern", "circle", "1.bmp"}, {"pattern", "bars", "2.bmp"}, {"build", "1.bmp", "2.bmp", "e.bin"},
           {"show", "e.bin", "view.png"}}) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(run_program_from(argv, dir.path, "/dev/null").status, 0) << arguments[0];
  }
  int view_width = 0, view_height = 0;
  std::vector<uint8_t> view;
  ASSERT_TRUE(read_png_pixels(dir / "view.png", view_width, view_height, view));
  std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=C", "/usr/bin/xterm", "-ti", "vt340", "-T", TITLE,
                                   "-geometry", "80x30", "-b", "2"};
  if (std::string(GetParam()) != "default") argv.insert(argv.end(), {"-fn", GetParam()});
  argv.insert(argv.end(), {"-e", "/bin/sh", "-c",
                           "exec env -u DISPLAY -u WAYLAND_DISPLAY " + korandel_binary() + " show e.bin"});
  Background terminal = start_on(screen, argv, dir.path, "");
  const std::string window = wait_for_window(screen, TITLE, 20);
  ASSERT_FALSE(window.empty());

  // xterm's border of 2 pixels (-b 2), and the window's own around it, in the background colour.
  constexpr int BORDERS = 2 * 2 + 2 * 1, COLUMNS = 80, ROWS = 30;
  std::string last;
  int checked = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);;) {
    const Screenshot shot = capture_window(screen, window);
    last.clear();
    checked = 0;
    const int cell_width = (shot.width - BORDERS) / COLUMNS, cell_height = (shot.height - BORDERS) / ROWS;
    if (cell_width > 0 && cell_height > 0) {
      // Where the text area starts.
      const int area_left = (shot.width - COLUMNS * cell_width) / 2, area_top = (shot.height - ROWS * cell_height) / 2;
      // The place, from the terminal's size: 4:3 within 80 columns and 29 rows of pixels, centred by cells.
      const int space_width = COLUMNS * cell_width, space_height = (ROWS - 1) * cell_height;
      int width = space_width, height = static_cast<int>(std::lround(space_width * 3.0 / 4.0));
      if (height > space_height) {
        height = space_height;
        width = static_cast<int>(std::lround(space_height * 4.0 / 3.0));
      }
      const int left = area_left + (COLUMNS - (width + cell_width - 1) / cell_width) / 2 * cell_width;
      const int top = area_top + (ROWS - 1 - (height + cell_height - 1) / cell_height) / 2 * cell_height;
      const double scale = static_cast<double>(width) / view_width;
      auto view_at = [&](int x, int y) { return &view[(static_cast<size_t>(y) * view_width + x) * 3]; };
      // Parts of one colour: the view's pixel and all within `reach` of it alike.
      const int reach = static_cast<int>(std::ceil(2 / scale)) + 1;
      auto uniform = [&](int x, int y) {
        for (int dy = -reach; dy <= reach; ++dy) {
          for (int dx = -reach; dx <= reach; ++dx) {
            if (std::memcmp(view_at(x + dx, y + dy), view_at(x, y), 3) != 0) return false;
          }
        }
        return true;
      };
      for (int y = reach; y < view_height - reach && last.size() < 300; y += 6) {
        for (int x = reach; x < view_width - reach && last.size() < 300; x += 6) {
          if (!uniform(x, y)) continue;
          const int sx = left + static_cast<int>((x + 0.5) * scale), sy = top + static_cast<int>((y + 0.5) * scale);
          const uint8_t* want = view_at(x, y);
          const uint8_t* got = shot.at(sx, sy);
          ++checked;
          for (int c = 0; c < 3; ++c) {
            if (std::abs(int{got[c]} - int{want[c]}) > 3) {
              last += " view (" + std::to_string(x) + "," + std::to_string(y) + ") at (" + std::to_string(sx) + "," +
                      std::to_string(sy) + ") shows " + std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                      std::to_string(got[2]) + ";";
              break;
            }
          }
        }
      }
      // Black around it: the free last row and the columns beside the picture.
      for (int y = area_top; y < area_top + ROWS * cell_height && last.size() < 300; ++y) {
        for (int x = area_left; x < area_left + COLUMNS * cell_width; ++x) {
          const bool inside = x >= left && x < left + width && y >= top && y < top + height;
          const uint8_t* got = shot.at(x, y);
          if (!inside && (got[0] | got[1] | got[2]) != 0) {
            last += " outside the picture (" + std::to_string(x) + "," + std::to_string(y) + ") is not black;";
            break;
          }
        }
      }
    } else {
      last = "no window to read";
    }
    if ((last.empty() && checked > 1000) || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(last.empty()) << last;
  EXPECT_GT(checked, 1000);
  type_keys(screen, window, "key q");
  EXPECT_EQ(terminal.wait(20), 0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, ShowInXtermVt340, testing::Values("10x20", "default"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           return std::string(param_info.param == std::string("default") ? "font_6x13" : "font_10x20");
                         });

}  // namespace
