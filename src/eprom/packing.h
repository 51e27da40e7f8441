// Pixel byte packing: one picture byte carries a pixel of each picture, three colour bits each, and one line of
// 400 such bytes is made from one row of each picture file, read backwards from its end.
#pragma once

#include <cstdint>
#include <span>

#include "eprom/build_state.h"
#include "eprom/picture_byte.h"
#include "files/file_table.h"

/// Fills `line_pixels` from one row of each picture as the row lies in its file: 1,200 bytes, blue, green, red
/// of each pixel, left-most pixel first.
void pack_rows(std::span<const uint8_t, PICTURE_ROW_BYTES> row_1, std::span<const uint8_t, PICTURE_ROW_BYTES> row_2,
               std::array<uint8_t, PICTURE_WIDTH>& line_pixels);

/// Reads the 1,200 bytes that end at read_position from file 1, and those that end at read_position +
/// picture_2_shift from file 2, packs them into line_pixels and moves read_position back by 1,200. Bytes beyond
/// a file's end read as 0; a failing read ends the program.
void pack_picture_line(Files& files, BuildState& state);
