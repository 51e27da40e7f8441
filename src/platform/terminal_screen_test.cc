// The terminal front end on a pseudo-terminal whose other side plays the terminal: it reads everything the
// program sends and answers the device-attributes question as a sixel terminal does.
#include "platform/terminal_screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>

#include "console/surface.h"

namespace {

struct FakeTerminal {
  int controller = -1, device = -1;
  std::mutex lock;
  std::string received;
  std::atomic<bool> stop{false};
  std::thread reader;

  // A `columns` x `rows` terminal whose window is `x_pixels` x `y_pixels`.
  FakeTerminal(int columns, int rows, int x_pixels, int y_pixels) {
    controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return;
    device = open(ptsname(controller), O_RDWR | O_NOCTTY);
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                 static_cast<unsigned short>(x_pixels), static_cast<unsigned short>(y_pixels)};
    ioctl(device, TIOCSWINSZ, &size);
    reader = std::thread([this] { read_and_answer(); });
  }

  ~FakeTerminal() {
    stop = true;
    if (reader.joinable()) reader.join();
    if (device >= 0) close(device);
    if (controller >= 0) close(controller);
  }

  void read_and_answer() {
    bool answered = false;
    while (!stop) {
      pollfd request{controller, POLLIN, 0};
      if (poll(&request, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t got = read(controller, buffer, sizeof buffer);
      if (got <= 0) continue;
      std::lock_guard<std::mutex> guard(lock);
      received.append(buffer, static_cast<size_t>(got));
      if (!answered && received.find("\x1b[c") != std::string::npos) {
        ssize_t ignored = write(controller, "\x1b[?62;4c", 8);  // a VT220 with sixel graphics
        (void)ignored;
        answered = true;
      }
    }
  }

  // Everything received so far, once `text` is among it or `seconds` have passed.
  std::string received_once(const std::string& text, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (received.find(text) != std::string::npos || std::chrono::steady_clock::now() >= until) return received;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// A drawn cell at row 2, column 2: yellow on top, blue below.
void draw_cell(Surface& surface) {
  for (int x = 0; x < CELL_WIDTH; ++x) {
    for (int y = 0; y < CELL_HEIGHT; ++y) set_pixel(surface, CELL_WIDTH + x, CELL_HEIGHT + y, y < 8 ? 14 : 1);
  }
  ++surface.changes;
}

TEST(TerminalScreenOnAPty, SixelOnlyWhereTheCellHoldsTheScreensWholeEightBySixteenPixels) {
  struct Case {
    int cell_width, cell_height;
    bool sixel;
  };
  const Case cases[] = {{10, 20, true}, {8, 16, true}, {6, 13, false}, {8, 15, false}, {7, 16, false}};
  for (const Case& c : cases) {
    FakeTerminal terminal(80, 30, 80 * c.cell_width, 30 * c.cell_height);
    ASSERT_GE(terminal.device, 0);
    Keyboard keyboard;
    Surface surface;
    TerminalScreen screen(keyboard, terminal.device, terminal.device, true);
    ASSERT_TRUE(screen.open(surface));
    draw_cell(surface);
    screen.take_events();
    // The last cell drawn: the half block's colours, or the sixel image's end followed by the reset.
    const std::string out = terminal.received_once(c.sixel ? "\x1b\\" : "\xE2\x96\x80");
    screen.close();
    EXPECT_EQ(out.find("\x1bP") != std::string::npos, c.sixel) << c.cell_width << " x " << c.cell_height;
    EXPECT_EQ(out.find("\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m\xE2\x96\x80") != std::string::npos, !c.sixel)
        << c.cell_width << " x " << c.cell_height;
  }
}

TEST(TerminalScreenOnAPty, AltSendsEscWhileOpenAndTheTerminalsOwnSettingComesBackAtTheEnd) {
  FakeTerminal terminal(80, 30, 0, 0);
  ASSERT_GE(terminal.device, 0);
  Keyboard keyboard;
  Surface surface;
  TerminalScreen screen(keyboard, terminal.device, terminal.device, true);
  ASSERT_TRUE(screen.open(surface));
  const std::string opened = terminal.received_once("\x1b[?1036h");
  const size_t saved = opened.find("\x1b[?1036s"), set = opened.find("\x1b[?1036h");
  ASSERT_NE(saved, std::string::npos) << opened;
  ASSERT_NE(set, std::string::npos) << opened;
  EXPECT_LT(saved, set);
  EXPECT_EQ(opened.find("\x1b[?1036r"), std::string::npos);
  screen.close();
  const std::string all = terminal.received_once("\x1b[?1049l");
  EXPECT_NE(all.find("\x1b[?1036r", set), std::string::npos) << all;
}

}  // namespace
