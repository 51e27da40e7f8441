#include "platform/front_end.h"

#include <sys/stat.h>

#include "platform/offscreen_display.h"
#include "platform/sdl_window.h"
#include "platform/stdin_keys.h"

bool is_redirected(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

FrontEnd choose_front_end(Keyboard& keyboard, bool input_redirected) {
  FrontEnd front_end;
  install_break_signal();
  if (SdlWindow::available()) {
    auto window = std::make_shared<SdlWindow>(keyboard, !input_redirected);
    front_end.display_owner = window;
    if (!input_redirected) front_end.keys_owner = window;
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
