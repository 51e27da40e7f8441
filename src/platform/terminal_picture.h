// A picture of RGB pixels drawn over a whole text terminal, as large as fits with its shape kept and centred on
// black: as one sixel image at the terminal's own pixel size, or as half blocks (two pixels a cell).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What the terminal offers for a picture.
struct PictureTerminal {
  int columns = 80, rows = 30;
  /// A character cell's size in pixels; 0 when unknown (a cell is then taken as twice as tall as wide).
  int cell_width = 0, cell_height = 0;
  /// Sixel graphics (used only with a known cell size), and how many colours one image may hold.
  bool sixel = false;
  int colour_registers = 16;
  /// 24-bit colours; otherwise the 256-colour palette.
  bool true_colour = false;
  /// The locale's characters have no half block: one colour per cell.
  bool plain_cells = false;
};

/// Where the picture goes on the terminal: from cell `column`, `row` (from 1), `width` x `height` units, a unit
/// being a pixel for sixel, half a cell for half blocks, a cell for plain cells.
struct PicturePlace {
  int column = 1, row = 1, width = 0, height = 0;
};

/// The place of a `width` x `height` picture of square pixels on `terminal`. A sixel image leaves the last row
/// free: a terminal scrolls when an image reaches it.
PicturePlace place_picture(int width, int height, const PictureTerminal& terminal);

/// The picture scaled to `place`'s units, each unit the mean light (linear light) of the pixels it covers:
/// place.width x place.height x 3 bytes.
std::vector<uint8_t> scale_picture(const std::vector<uint8_t>& rgb, int width, int height, const PicturePlace& place);

/// The index of the colour of xterm's 256-colour palette (16 to 255: the 6 x 6 x 6 cube and the greys) nearest
/// to `red`, `green`, `blue`.
int nearest_of_256(uint8_t red, uint8_t green, uint8_t blue);

/// The bytes that paint the whole terminal black and draw `rgb` (`width` x `height`, 3 bytes a pixel) on it.
std::string render_picture(const std::vector<uint8_t>& rgb, int width, int height, const PictureTerminal& terminal);
