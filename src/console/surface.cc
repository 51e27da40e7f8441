/*
 * Keeps the surface's pixels and its cell grid in step. set_pixel marks the touched cell as
 * graphics, and draw_character writes a glyph's 16 rows and records the byte in its cell.
 * scroll_rows_up moves both pixels and cells up one text row, and clear_surface blanks both. Every
 * change bumps `changes`. Cell rows and columns count from 1, while pixel coordinates count from
 * 0.
 */
#include "console/surface.h"

#include <cstring>

#include "console/glyphs.h"

const Rgb SCREEN_PALETTE[16] = {
    {0, 0, 0},     {0, 0, 170},   {0, 170, 0},   {0, 170, 170},   {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85}, {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

namespace {

// The 8 attribute bytes of one glyph row, indexed by the row's bit pattern: 15 where a bit is set.
struct RowExpansion {
  // Each entry holds 8 pixel bytes in memory order, so one 8-byte copy puts them on the surface
  // whatever the machine's byte order. For bits 0xA0 they are 15, 0, 15, 0, 0, 0, 0, 0, since the
  // top bit is the leftmost pixel.
  uint64_t rows[256];
  RowExpansion() {
    for (int bits = 0; bits < 256; ++bits) {
      uint8_t out[8];
      for (int i = 0; i < 8; ++i) out[i] = (bits & (0x80 >> i)) ? 15 : 0;
      std::memcpy(&rows[bits], out, 8);
    }
  }
};
const RowExpansion EXPANSION;

// Row 2, column 1 gives index 80.
size_t cell_index(int row, int column) { return static_cast<size_t>((row - 1) * TEXT_COLUMNS + (column - 1)); }

}  // namespace

void set_pixel(Surface& s, int x, int y, uint8_t attribute) {
  s.pixels[static_cast<size_t>(y * SCREEN_WIDTH + x)] = attribute;
  // (300,200) falls in cell row 12, column 37, index 997, which then shows CELL_GRAPHICS instead
  // of a character.
  s.cells[static_cast<size_t>((y / CELL_HEIGHT) * TEXT_COLUMNS + x / CELL_WIDTH)] = CELL_GRAPHICS;
  ++s.changes;
}

void clear_surface(Surface& s) {
  s.pixels.fill(0);
  s.cells.fill(' ');
  ++s.changes;
}

void draw_character(Surface& s, int row, int column, uint8_t byte) {
  // Top-left pixel of the cell; each glyph row then advances one screen row.
  uint8_t* at = &s.pixels[static_cast<size_t>((row - 1) * CELL_HEIGHT * SCREEN_WIDTH + (column - 1) * CELL_WIDTH)];
  const uint8_t* glyph = GLYPH_TABLE[byte];
  for (int r = 0; r < CELL_HEIGHT; ++r, at += SCREEN_WIDTH) std::memcpy(at, &EXPANSION.rows[glyph[r]], 8);
  s.cells[cell_index(row, column)] = byte;
  ++s.changes;
}

void scroll_rows_up(Surface& s, int first, int last) {
  const size_t row_pixels = static_cast<size_t>(CELL_HEIGHT * SCREEN_WIDTH);
  uint8_t* top = &s.pixels[static_cast<size_t>(first - 1) * row_pixels];
  // memmove because source and target overlap; with first equal to last nothing moves and that row
  // is only blanked.
  std::memmove(top, top + row_pixels, static_cast<size_t>(last - first) * row_pixels);
  std::memset(&s.pixels[static_cast<size_t>(last - 1) * row_pixels], 0, row_pixels);
  int16_t* cells = &s.cells[cell_index(first, 1)];
  std::memmove(cells, cells + TEXT_COLUMNS, static_cast<size_t>(last - first) * TEXT_COLUMNS * sizeof(int16_t));
  for (int c = 1; c <= TEXT_COLUMNS; ++c) s.cells[cell_index(last, c)] = ' ';
  ++s.changes;
}
