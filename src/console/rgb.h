// A colour of 8 bits per primary: the screen's palette and the pixels of pictures alike.
#pragma once

#include <cstdint>

/// One pixel's colour components.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};
