// Picks where the screen is shown and where keys come from, from what the process was started with.
#pragma once

#include <memory>

#include "console/display.h"
#include "console/keyboard.h"

struct FrontEnd {
  Display* display = nullptr;
  KeySource* keys = nullptr;
  // Owners of the two above (a window is both).
  std::shared_ptr<Display> display_owner;
  std::shared_ptr<KeySource> keys_owner;
};

/// A window when a window system can be reached; otherwise the terminal on standard output when there is one
/// (the controlling terminal when only the keyboard is one); otherwise, with redirected input, a surface nobody
/// sees; otherwise a display that cannot be opened.
/// Redirected input always supplies the keys.
FrontEnd choose_front_end(Keyboard& keyboard, bool input_redirected);

/// True when file descriptor `fd` is a regular file or a pipe (or socket) rather than a terminal or device.
bool is_redirected(int fd);

/// True when the keys are to be read from `fd` as bytes: a file, a pipe, or a device that is no terminal
/// (such as /dev/null) when no window can take the keys instead.
bool input_is_redirected(int fd);
