// A picture of RGB pixels on a screen of its own until the user ends it: a window scaled to fit, or the terminal
// (sixel graphics or half blocks) where no window can be opened. The owner decides what each key does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// What a key does to the picture shown.
enum class KeyEffect { nothing, redraw, end };

/// What the viewer asks of its owner.
struct ViewerHooks {
  /// The pixels to show now: width x height x 3 bytes (red, green, blue), row by row from the top.
  std::function<const std::vector<uint8_t>&()> picture;
  /// What a key does: a character key's code page 850 byte, or a code of console/keyboard.h (KEY_ESCAPE).
  std::function<KeyEffect(uint16_t key)> take_key;
};

/// Shows the picture in a window of its own until a key ends it or the window is closed, drawn once and again
/// only after a key that changes it or a change of the window's size; between events it sleeps. False when no
/// window can be opened.
bool view_in_window(int width, int height, const ViewerHooks& hooks);

/// Shows the picture on the terminal of standard output, with the keys of standard input (or /dev/tty), until
/// a key ends it. False when standard output is no terminal.
bool view_on_terminal(int width, int height, const ViewerHooks& hooks);

/// Where a `width` x `height` picture goes, scaled to fit a `space_width` x `space_height` space with its shape
/// kept and centred.
struct FittedRectangle {
  int x = 0, y = 0, width = 0, height = 0;
};
FittedRectangle fit_picture(int width, int height, int space_width, int space_height);
