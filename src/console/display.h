// The screen that shows the console's surface: a window, a terminal, or nothing at all (offscreen).
#pragma once

#include <string>

#include "console/surface.h"

struct Display {
  virtual ~Display() = default;
  /// Switches to the 640 x 480, 16-colour screen and shows `surface` from now on; false when this display
  /// cannot show it.
  virtual bool open(const Surface& surface) = 0;
  /// Returns the screen to the mode it had before open(), cleared. Safe to call when not open.
  virtual void close() = 0;
  /// Called often while the program works: shows the surface and collects window events when a frame is
  /// due (at display rate), and costs next to nothing when none is.
  virtual void refresh() = 0;
  /// Sounds the beep of a refused keystroke.
  virtual void beep() = 0;
  /// True when what the console draws is seen by someone (the report then goes on the screen).
  virtual bool visible() const = 0;
  /// When the screen is drawn on the terminal that `descriptor` is open on (text written there now would be
  /// drawn over and lost), keeps `text` to write there once the screen is put back, by close() or by a signal
  /// that ends the program first, and returns true; false, keeping nothing, for any other descriptor.
  virtual bool write_after_closing(int descriptor, const std::string& text) {
    (void)descriptor;
    (void)text;
    return false;
  }
  /// A descriptor that becomes readable when the display has events to take (a window system's connection), so
  /// that a wait for keys from elsewhere can watch it; -1 when there is none.
  virtual int event_fd() const { return -1; }
  /// Takes the events that have come and shows the surface if it changed, at once (no frame pacing): called
  /// by a wait for keys from elsewhere each time it wakes.
  virtual void take_events() { refresh(); }
};
