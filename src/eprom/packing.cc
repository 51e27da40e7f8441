#include "eprom/packing.h"

#include <array>

void pack_rows(std::span<const uint8_t, PICTURE_ROW_BYTES> row_1, std::span<const uint8_t, PICTURE_ROW_BYTES> row_2,
               std::array<uint8_t, PICTURE_WIDTH>& line_pixels) {
  for (size_t pixel = 0; pixel < line_pixels.size(); ++pixel) {
    const size_t blue = 3 * pixel, green = blue + 1, red = blue + 2;
    line_pixels[pixel] =
        pack_components(row_1[red], row_1[green], row_1[blue], row_2[red], row_2[green], row_2[blue]);
  }
}

void pack_picture_line(Files& files, BuildState& state) {
  // One read per picture and row; the row is the 1,200 bytes whose last one is at the read position.
  std::array<uint8_t, PICTURE_ROW_BYTES> row_1;
  std::array<uint8_t, PICTURE_ROW_BYTES> row_2;
  read_bytes_at(files, 1, state.read_position - (PICTURE_ROW_BYTES - 1), row_1);
  read_bytes_at(files, 2, state.read_position + state.picture_2_shift - (PICTURE_ROW_BYTES - 1), row_2);
  pack_rows(row_1, row_2, state.line_pixels);
  state.read_position -= PICTURE_ROW_BYTES;
}
