// Draws the console's surface on a text terminal, cell for cell: printed characters as characters, drawn
// cells as sixel graphics or as coloured block characters. Only cells that changed are sent again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/surface.h"

struct TerminalCanvas {
  /// The pixels the terminal shows now; `known` is false until the first frame (or after the screen was cleared).
  std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> shown{};
  bool known = false;
  /// Sixel graphics, and the size of the terminal's character cell in pixels for them.
  bool sixel = false;
  int cell_width = 0, cell_height = 0;
  /// Where the screen's row 1, column 1 stands, less one: a larger terminal shows it centred.
  int row_offset = 0, column_offset = 0;
  /// Drawn cells as plain coloured cells rather than half blocks: the locale's characters have no half block.
  bool plain_cells = false;
};

/// Appends to `out` what brings the terminal from `canvas` to `surface`, and notes it in `canvas`.
void render_changes(const Surface& surface, TerminalCanvas& canvas, std::string& out);

/// The sixel image (DCS ... ST) of one 8 x 16 cell of `surface`, scaled to `width` x `height` pixels.
std::string sixel_cell(const Surface& surface, int row, int column, int width, int height);

/// The block character and colours standing for one drawn 8 x 16 cell: an upper half block whose foreground
/// is the top half's colour and whose background is the bottom half's.
std::string block_cell(const Surface& surface, int row, int column);

/// A blank in the colour of one drawn cell, for a terminal whose characters have no half block.
std::string plain_cell(const Surface& surface, int row, int column);

/// Paints black, as blanks, every cell of a `columns` x `rows` terminal outside the screen's 80 x 30 at the
/// canvas's offsets.
std::string black_surround(const TerminalCanvas& canvas, int columns, int rows);
