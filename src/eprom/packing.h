// Pixel byte packing: one picture byte carries a pixel of each picture, three colour bits each, and one line of
// 400 such bytes is made from one row of each picture file, read backwards from its end.
#pragma once

#include <cstdint>
#include <span>

#include "eprom/build_state.h"
#include "files/file_table.h"

/// 1 when a colour component is strictly above BUILD_THRESHOLD (129 to 255), else 0.
constexpr int component_bit(uint8_t component) { return component > BUILD_THRESHOLD ? 1 : 0; }

/// The picture byte of six component bits (each 0 or 1; the digit names the picture): 192 + 32 r1 + 16 r2
/// + 8 g1 + 4 b2 + 2 b1 + g2.
constexpr uint8_t pack_pixel_byte(int r1, int g1, int b1, int r2, int g2, int b2) {
  return static_cast<uint8_t>(192 + 32 * r1 + 16 * r2 + 8 * g1 + 4 * b2 + 2 * b1 + g2);
}

/// Fills `line_pixels` from one row of each picture as the row lies in its file: 1,200 bytes, blue, green, red
/// of each pixel, left-most pixel first.
void pack_rows(std::span<const uint8_t, PICTURE_ROW_BYTES> row_1, std::span<const uint8_t, PICTURE_ROW_BYTES> row_2,
               std::array<uint8_t, PICTURE_WIDTH>& line_pixels);

/// Reads the 1,200 bytes that end at read_position from file 1, and those that end at read_position +
/// picture_2_shift from file 2, packs them into line_pixels and moves read_position back by 1,200. Bytes beyond
/// a file's end read as 0; a failing read ends the program.
void pack_picture_line(Files& files, BuildState& state);
