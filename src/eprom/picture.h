// A source picture held in memory, as the subcommands read, make and write them.
#pragma once

#include <cstdint>
#include <vector>

#include "eprom/eprom.h"

/// One pixel's colour components.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

/// PICTURE_WIDTH x PICTURE_HEIGHT pixels, row by row from the top, each row from the left.
struct Picture {
  std::vector<Rgb> pixels = std::vector<Rgb>(PICTURE_WIDTH * PICTURE_HEIGHT);

  /// The pixel at `column` (0 = left) and `row` (0 = top).
  Rgb& at(int column, int row) { return pixels[static_cast<size_t>(row * PICTURE_WIDTH + column)]; }
  const Rgb& at(int column, int row) const { return pixels[static_cast<size_t>(row * PICTURE_WIDTH + column)]; }
};
