#include "platform/front_end.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/offscreen_display.h"
#include "platform/sdl_window.h"
#include "platform/stdin_keys.h"
#include "platform/terminal_screen.h"

bool is_redirected(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

bool input_is_redirected(int fd) {
  if (is_redirected(fd)) return true;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || isatty(fd) == 1) return false;
  // A device that is no terminal (/dev/null) is a file of keys too, unless a window takes the keys: a desktop
  // launcher starts its programs with /dev/null as their input.
  return !SdlWindow::available();
}

FrontEnd choose_front_end(Keyboard& keyboard, bool input_redirected) {
  FrontEnd front_end;
  install_break_signal();
  if (SdlWindow::available()) {
    auto window = std::make_shared<SdlWindow>(keyboard, !input_redirected);
    front_end.display_owner = window;
    if (!input_redirected) front_end.keys_owner = window;
  } else if (const TerminalEnds ends = find_terminal(input_redirected); ends.output_fd >= 0) {
    // No window system, but a terminal: it becomes the screen, and the keyboard unless input is redirected.
    bool take_keys = ends.keys_fd >= 0;
    auto terminal = std::make_shared<TerminalScreen>(keyboard, ends.output_fd, ends.keys_fd, take_keys);
    front_end.display_owner = terminal;
    if (take_keys) front_end.keys_owner = terminal;
  } else if (input_redirected) {
    front_end.display_owner = std::make_shared<OffscreenDisplay>();
  } else {
    front_end.display_owner = std::make_shared<UnavailableDisplay>();
  }
  if (input_redirected) {
    auto keys = std::make_shared<StdinKeys>();
    keys->display = front_end.display_owner.get();
    front_end.keys_owner = keys;
  }
  front_end.display = front_end.display_owner.get();
  front_end.keys = front_end.keys_owner.get();
  return front_end;
}
