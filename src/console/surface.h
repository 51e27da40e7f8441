// The 640 x 480 surface of 16-colour attributes that the console writes text on and the pen draws on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/rgb.h"

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 30;

/// The colour shown for each of the 16 attributes, 8 bits per primary.
extern const Rgb SCREEN_PALETTE[16];

/// What a cell shows when its pixels were last set otherwise than by writing a character into it.
constexpr int16_t CELL_GRAPHICS = -1;

struct Surface {
  /// One attribute (0 to 15) per pixel, row by row from the top.
  std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> pixels{};
  /// The character written into each cell (row-major, 80 per row), or CELL_GRAPHICS when pixels of the cell
  /// were drawn since; a cleared cell holds a blank. Lets a text-only front end show the grid.
  std::array<int16_t, TEXT_COLUMNS * TEXT_ROWS> cells{};
  /// Grows with every change, so that a front end can tell whether there is anything new to show.
  uint64_t changes = 0;
};

/// The attribute at (x, y); both must lie on the surface.
inline uint8_t pixel_at(const Surface& s, int x, int y) { return s.pixels[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }

/// Sets one pixel to `attribute`; (x, y) must lie on the surface.
void set_pixel(Surface& s, int x, int y, uint8_t attribute);

/// Fills the whole surface with attribute 0 (every cell blank).
void clear_surface(Surface& s);

/// Writes character `byte` into the cell of `row`, `column` (both from 1): glyph pixels 15, the others 0.
void draw_character(Surface& s, int row, int column, uint8_t byte);

/// Moves the pixels of rows first + 1 to last up by one text row and blanks row `last` (rows from 1).
void scroll_rows_up(Surface& s, int first, int last);
