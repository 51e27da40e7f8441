// The picture viewer on a terminal: the picture reduced to the console's 640 x 480 surface of eight colours (and
// grey), which the terminal screen draws as sixel graphics or half blocks and lays out again on a resize.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "console/keyboard.h"
#include "console/surface.h"
#include "platform/picture_viewer.h"
#include "platform/terminal_screen.h"

namespace {

// The attribute of each of the eight colours (red + 2 green + 4 blue), as the preview draws them.
constexpr uint8_t COLOUR_ATTRIBUTES[8] = {0, 4, 2, 14, 1, 5, 3, 15};
constexpr uint8_t GREY_ATTRIBUTE = 7;
// How long input must pause before the screen is drawn: longer than the terminal screen's own frame pace, so
// that its refresh then always draws.
constexpr long SETTLE_MILLISECONDS = 40;

// A grey pixel (any three equal components between the dark and the light) stays grey; any other pixel takes the
// colour of its components above half.
uint8_t attribute_of(const uint8_t* rgb) {
  if (rgb[0] == rgb[1] && rgb[1] == rgb[2] && rgb[0] > 64 && rgb[0] < 192) return GREY_ATTRIBUTE;
  return COLOUR_ATTRIBUTES[(rgb[0] > 127 ? 1 : 0) + (rgb[1] > 127 ? 2 : 0) + (rgb[2] > 127 ? 4 : 0)];
}

// The picture, fitted into the surface (black around it), each surface pixel from the picture pixel nearest its
// centre.
void draw_on_surface(const std::vector<uint8_t>& rgb, int width, int height, Surface& surface) {
  clear_surface(surface);
  const FittedRectangle fitted = fit_picture(width, height, SCREEN_WIDTH, SCREEN_HEIGHT);
  for (int y = 0; y < fitted.height; ++y) {
    const int source_y = static_cast<int>((2 * y + 1) * static_cast<int64_t>(height) / (2 * fitted.height));
    for (int x = 0; x < fitted.width; ++x) {
      const int source_x = static_cast<int>((2 * x + 1) * static_cast<int64_t>(width) / (2 * fitted.width));
      const uint8_t* pixel = rgb.data() + (static_cast<size_t>(source_y) * width + source_x) * 3;
      surface.pixels[static_cast<size_t>((fitted.y + y) * SCREEN_WIDTH + fitted.x + x)] = attribute_of(pixel);
    }
  }
  std::fill(surface.cells.begin(), surface.cells.end(), CELL_GRAPHICS);
  ++surface.changes;
}

}  // namespace

bool view_on_terminal(int width, int height, const ViewerHooks& hooks) {
  if (!is_terminal(1)) return false;
  const int keys_fd = is_terminal(0) ? 0 : open("/dev/tty", O_RDWR | O_CLOEXEC);
  Keyboard keyboard;
  TerminalScreen screen(keyboard, 1, keys_fd, keys_fd >= 0);
  keyboard.source = &screen;
  Surface surface;
  draw_on_surface(hooks.picture(), width, height, surface);
  // A resize reaches the process only while it waits below, so that no resize slips in between a look at the
  // terminal and the wait.
  sigset_t resize_blocked, while_waiting;
  sigemptyset(&resize_blocked);
  sigaddset(&resize_blocked, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize_blocked, &while_waiting);
  sigdelset(&while_waiting, SIGWINCH);
  if (!screen.open(surface)) {
    sigprocmask(SIG_UNBLOCK, &resize_blocked, nullptr);
    return false;
  }
  // Idle, the wait has no end: only a key, an answer of the terminal or a resize wakes it. After one, the screen
  // is brought up to date once the input has paused (a lone Esc is then a key).
  bool ended = keys_fd < 0, settling = false;
  while (!ended) {
    pollfd keys{keys_fd, POLLIN, 0};
    const timespec pause{0, SETTLE_MILLISECONDS * 1000000L};
    const int ready = ppoll(&keys, 1, settling ? &pause : nullptr, &while_waiting);
    if (ready > 0 && (keys.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;  // the terminal hung up
    if (ready > 0) {
      screen.collect_events(keyboard);
      settling = true;
    } else if (ready < 0) {
      settling = true;  // a resize
    } else {
      screen.refresh();
      settling = false;
    }
    while (!ended && !keyboard.key_queue.empty()) {
      const uint16_t key = keyboard.key_queue.front();
      keyboard.key_queue.pop_front();
      switch (hooks.take_key(key)) {
        case KeyEffect::end: ended = true; break;
        case KeyEffect::redraw:
          draw_on_surface(hooks.picture(), width, height, surface);
          settling = true;
          break;
        case KeyEffect::nothing: break;
      }
    }
    ended = ended || keyboard.break_requested;
  }
  screen.close();
  sigprocmask(SIG_UNBLOCK, &resize_blocked, nullptr);
  if (keys_fd > 0) ::close(keys_fd);
  return true;
}
