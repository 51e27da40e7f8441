// A picture of RGB pixels on a screen of its own until the user ends it: a window scaled to fit, or the terminal
// (sixel graphics or half blocks) where no window can be opened. The owner decides what each key does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// What a key does to the picture shown.
enum class KeyEffect { nothing, redraw, end };

/// How a view ended: never shown (no window, no terminal); ended by the user (a key, the window closed or
/// destroyed); interrupted (Ctrl+C typed, or SIGINT); hung up (the terminal went away).
enum class ViewEnd { not_shown, ended, interrupted, hung_up };

/// What the viewer asks of its owner.
struct ViewerHooks {
  /// The pixels to show now: width x height x 3 bytes (red, green, blue), row by row from the top.
  std::function<const std::vector<uint8_t>&()> picture;
  /// What a key does: a character key's code page 850 byte, or a code of console/keyboard.h (KEY_ESCAPE).
  std::function<KeyEffect(uint16_t key)> take_key;
};

/// Shows the picture in a window of its own until a key ends it or the window is closed or destroyed, drawn once
/// and again only after a key that changes it or a change of the window's size; between events it sleeps.
/// Ctrl+C and SIGINT interrupt it. not_shown when no window can be opened.
ViewEnd view_in_window(int width, int height, const ViewerHooks& hooks);

/// Shows the picture on the terminal (find_terminal's), scaled to the whole terminal with its shape kept, until
/// a key ends it, as the window does; hung_up when the terminal goes away. not_shown when there is no terminal.
ViewEnd view_on_terminal(int width, int height, const ViewerHooks& hooks);

/// Where a `width` x `height` picture goes, scaled to fit a `space_width` x `space_height` space with its shape
/// kept and centred.
struct FittedRectangle {
  int x = 0, y = 0, width = 0, height = 0;
};
FittedRectangle fit_picture(int width, int height, int space_width, int space_height);
