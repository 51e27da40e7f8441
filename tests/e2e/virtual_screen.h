// A real X server nobody sees (Xvfb), with the program's window on it, driven by xdotool and read back with xwd.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

/// True when Xvfb, xdotool, xwd and ImageMagick's convert are installed.
bool virtual_screen_tools_available();

struct VirtualScreen {
  std::string display;  // ":N"
  pid_t server = -1;
  /// Starts Xvfb on a free display of `width` x `height` x 24 bits; display is empty when it could not start.
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, row by row
  const uint8_t* at(int x, int y) const { return &rgb[static_cast<size_t>((y * width + x) * 3)]; }
};

/// A process started in the background.
struct Background {
  pid_t pid = -1;
  Background() = default;
  Background(Background&& other) noexcept : pid(other.pid) { other.pid = -1; }
  Background& operator=(Background&& other) noexcept {
    std::swap(pid, other.pid);
    return *this;
  }
  /// Waits up to `seconds` for the process to end; its exit status, or -1 when it did not end (it is then killed).
  int wait(double seconds);
  ~Background();
};

/// Starts korandel in `directory` on `screen`, its standard input from /dev/null (a keyboard that is not
/// redirected), its standard output and error into files of `directory` named korandel.out and korandel.err.
Background start_korandel_on(const VirtualScreen& screen, const std::string& directory);

/// Runs `command` (through /bin/sh) with DISPLAY set to `screen`; returns its standard output.
std::string run_on(const VirtualScreen& screen, const std::string& command);

/// The id of the window titled `title`, waiting up to `seconds` for it to appear ("" when it does not).
std::string wait_for_window(const VirtualScreen& screen, const std::string& title, double seconds);

/// Reads the window's contents back.
Screenshot capture_window(const VirtualScreen& screen, const std::string& window);

/// Asks the window to close, as a window manager's close button does.
void request_window_close(const VirtualScreen& screen, const std::string& window);
