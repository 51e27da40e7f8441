// A source picture held in memory, as the subcommands read, make and write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/rgb.h"
#include "eprom/eprom.h"


/// PICTURE_WIDTH x PICTURE_HEIGHT pixels, row by row from the top, each row from the left.
struct Picture {
  std::vector<Rgb> pixels = std::vector<Rgb>(PICTURE_WIDTH * PICTURE_HEIGHT);

  /// The pixel at `column` (0 = left) and `row` (0 = top).
  Rgb& at(int column, int row) { return pixels[static_cast<size_t>(row * PICTURE_WIDTH + column)]; }
  const Rgb& at(int column, int row) const { return pixels[static_cast<size_t>(row * PICTURE_WIDTH + column)]; }
};
