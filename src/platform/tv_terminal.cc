// The picture viewer on a terminal: the picture reduced to the console's 640 x 480 surface of eight colours (and
// grey), which the terminal screen draws as sixel graphics or half blocks and lays out again on a resize.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "console/keyboard.h"
#include "console/surface.h"
#include "platform/picture_viewer.h"
#include "platform/signal_wake.h"
#include "platform/terminal_screen.h"

namespace {

// The attribute of each of the eight colours (red + 2 green + 4 blue), as the preview draws them.
constexpr uint8_t COLOUR_ATTRIBUTES[8] = {0, 4, 2, 14, 1, 5, 3, 15};
constexpr uint8_t GREY_ATTRIBUTE = 7;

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
  // SIGINT ends the view as Ctrl+C typed does, with the terminal put back; Ctrl+Z, SIGTERM and a resize are
  // the terminal screen's own business.
  install_break_signal();
  if (!screen.open(surface)) return false;
  // Idle, the wait has no end: only a key, an answer of the terminal or a signal wakes it, and it draws what
  // changed before it waits again.
  bool ended = keys_fd < 0;
  while (!ended && screen.wait_event(keyboard)) {
    while (!ended && !keyboard.key_queue.empty()) {
      const uint16_t key = keyboard.key_queue.front();
      keyboard.key_queue.pop_front();
      switch (hooks.take_key(key)) {
        case KeyEffect::end: ended = true; break;
        case KeyEffect::redraw: draw_on_surface(hooks.picture(), width, height, surface); break;
        case KeyEffect::nothing: break;
      }
    }
    ended = ended || keyboard.break_requested;
  }
  screen.close();
  if (keys_fd > 0) ::close(keys_fd);
  return true;
}
