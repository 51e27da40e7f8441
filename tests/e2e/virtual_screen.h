// A real X server nobody sees (Xvfb), with the program's window on it, driven by xdotool and read back with xwd.
// Every process started here is waited for with a deadline and then killed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/required_tools.h"

/// True when Xvfb, xdotool, xwd and ImageMagick's convert are installed. Tests call
/// KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS) instead, which fails in CI where this would skip.
bool virtual_screen_tools_available();

struct VirtualScreen {
  std::string display;  // ":N"
  pid_t server = -1;
  /// Starts Xvfb on a free display of `width` x `height` x 24 bits; display is empty when it could not start.
  /// The server never resets: a client that connects and leaves before the program has connected (a probe of
  /// xdotool or xwd) must not take the program's window down with it. With `auth_file` (an X authority
  /// file) the server lets in only the clients that show one of its keys.
  explicit VirtualScreen(int width, int height, const std::string& auth_file = "");
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, row by row
  const uint8_t* at(int x, int y) const { return &rgb[static_cast<size_t>((y * width + x) * 3)]; }
};

/// A process started in the background; killed (and reaped) when the object goes.
struct Background {
  pid_t pid = -1;
  int terminal = -1;  // the controlling side of the pseudo-terminal its standard output is on, if any
  int keys = -1;      // the writing end of the pipe its standard input comes from, if any
  Background() = default;
  Background(Background&& other) noexcept
      : pid(other.pid), terminal(other.terminal), keys(other.keys), status(other.status) {
    other.pid = -1;
    other.terminal = -1;
    other.keys = -1;
  }
  Background& operator=(Background&& other) noexcept {
    std::swap(pid, other.pid);
    std::swap(terminal, other.terminal);
    std::swap(keys, other.keys);
    std::swap(status, other.status);
    return *this;
  }
  /// Writes `text` into the pipe of its standard input (keys_from_pipe); false when that fails.
  bool type(const std::string& text);
  /// Waits up to `seconds` for the process to end; its exit status (128 + signal when a signal ended it), or
  /// -1 when it is still running (it is left running).
  int wait(double seconds);
  /// True while the process has not ended (it is reaped when it has; its status is then in `status`).
  bool running();
  int status = -1;
  ~Background();
};

/// Where korandel's standard output goes: a file (korandel.out: reports are written there, no key is asked),
/// or a terminal, as when it is started from a shell (reports are drawn in the window and a key is asked).
enum class ProgramOutput { file, terminal };

/// Where korandel's keys come from: the window (standard input is /dev/null, a keyboard that is not
/// redirected), or a pipe the test writes into with Background::type (the window then only shows).
enum class ProgramInput { window, pipe };

/// Starts korandel in `directory` on `screen`, its standard input and output as `input` and `output` say and
/// its standard error into the file korandel.err of `directory`.
Background start_korandel_on(const VirtualScreen& screen, const std::string& directory,
                             ProgramOutput output = ProgramOutput::file, ProgramInput input = ProgramInput::window);

/// Starts `argv` (argv[0] a path) with DISPLAY set to `screen`, in `directory` when one is given, standard input
/// from /dev/null and its standard output and error into `output_prefix`.out and .err (/dev/null when "").
Background start_on(const VirtualScreen& screen, const std::vector<std::string>& argv, const std::string& directory,
                    const std::string& output_prefix);

/// Starts `argv` as start_on does, with no display of its own (a debugger, say).
Background start_in_background(const std::vector<std::string>& argv, const std::string& directory,
                               const std::string& output_prefix);

/// Runs `command` (through /bin/sh) with DISPLAY set to `screen`, killing it after TOOL_DEADLINE_SECONDS;
/// returns its standard output.
std::string run_on(const VirtualScreen& screen, const std::string& command);

/// The ids of the windows titled `title` now, oldest first.
std::vector<std::string> windows_titled(const VirtualScreen& screen, const std::string& title);

/// The id of the window titled `title` once it has been drawn into (something other than black shows), waiting
/// up to `seconds`; "" when none was. A window that is replaced right after it appears is never the answer.
std::string wait_for_window(const VirtualScreen& screen, const std::string& title, double seconds);

/// Reads the window's contents back; an empty Screenshot when it cannot be read.
Screenshot capture_window(const VirtualScreen& screen, const std::string& window);

/// Destroys the window from another connection, as any client of the X server may; "" when that went through,
/// otherwise what failed.
std::string destroy_window(const VirtualScreen& screen, const std::string& window);

/// Kills the client that owns the window, as a window manager's "kill" does (xkill): its connection is broken.
/// "" when that went through, otherwise what failed.
std::string kill_window_client(const VirtualScreen& screen, const std::string& window);

/// Asks the window to close, as a window manager's close button does. "" when the request went through,
/// otherwise what failed (an X protocol error such as BadWindow, or no connection): never a dead test process.
std::string request_window_close(const VirtualScreen& screen, const std::string& window);
