// A connection to an X server held open for a whole test.
#pragma once

#include <string>

/// While it lives the server has a client, so it never resets between the test's own clients: one that connects
/// just as another leaves (xdotool's searches, the program or a terminal starting) is not turned away.
struct HeldDisplay {
  void* connection = nullptr;  // the Xlib connection; null when the server could not be reached
  explicit HeldDisplay(const std::string& display);
  ~HeldDisplay();
  HeldDisplay(const HeldDisplay&) = delete;
  HeldDisplay& operator=(const HeldDisplay&) = delete;
};
