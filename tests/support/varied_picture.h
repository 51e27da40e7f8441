// A picture for tests whose pixels take every component value, so that no threshold or bit goes untried.
#pragma once

#include <cstdint>

#include "eprom/picture.h"

/// A picture of varied components, each from 0 to 255, with 128 and 129 side by side in its first row; the same
/// `seed` gives the same picture.
inline Picture varied_picture(uint32_t seed) {
  Picture picture;
  uint32_t x = seed;
  for (Rgb& pixel : picture.pixels) {
    auto next = [&x] {
      x = x * 1664525u + 1013904223u;
      return static_cast<uint8_t>(x >> 24);
    };
    pixel = {next(), next(), next()};
  }
  picture.at(3, 0) = {128, 129, 128};
  return picture;
}
