// The picture viewer on a terminal: the picture itself over the whole terminal, which the terminal screen draws
// as one sixel image or as half blocks and draws again on a resize.
#include <unistd.h>

#include "console/keyboard.h"
#include "console/surface.h"
#include "platform/picture_viewer.h"
#include "platform/signal_wake.h"
#include "platform/terminal_screen.h"

ViewEnd view_on_terminal(int width, int height, const ViewerHooks& hooks) {
  const TerminalEnds ends = find_terminal(false);
  if (ends.output_fd < 0) return ViewEnd::not_shown;
  Keyboard keyboard;
  TerminalScreen screen(keyboard, ends.output_fd, ends.keys_fd, ends.keys_fd >= 0);
  keyboard.source = &screen;
  Surface unused;  // the screen shows the picture instead
  screen.show_picture(&hooks.picture(), width, height);
  // SIGINT interrupts the view as Ctrl+C typed does, with the terminal put back; Ctrl+Z, SIGTERM and a resize
  // are the terminal screen's own business.
  install_break_signal();
  if (!screen.open(unused)) return ViewEnd::not_shown;
  // Idle, the wait has no end: only a key, an answer of the terminal or a signal wakes it, and it draws what
  // changed before it waits again.
  ViewEnd end = ends.keys_fd < 0 ? ViewEnd::ended : ViewEnd::not_shown;
  while (end == ViewEnd::not_shown) {
    if (!screen.wait_event(keyboard)) {
      end = keyboard.hung_up ? ViewEnd::hung_up : ViewEnd::ended;
      break;
    }
    while (end == ViewEnd::not_shown && !keyboard.key_queue.empty()) {
      const uint16_t key = keyboard.key_queue.front();
      keyboard.key_queue.pop_front();
      if (key == ctrl('C')) {
        end = ViewEnd::interrupted;
        break;
      }
      switch (hooks.take_key(key)) {
        case KeyEffect::end: end = ViewEnd::ended; break;
        case KeyEffect::redraw:
          hooks.picture();
          screen.picture_changed();
          break;
        case KeyEffect::nothing: break;
      }
    }
    if (keyboard.break_requested) end = ViewEnd::interrupted;
  }
  screen.close();
  if (ends.keys_fd > 0) ::close(ends.keys_fd);
  if (ends.output_fd > 1 && ends.output_fd != ends.keys_fd) ::close(ends.output_fd);
  return end;
}
