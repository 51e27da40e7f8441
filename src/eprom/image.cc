#include "eprom/image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "eprom/address_map.h"
#include "eprom/frame_layout.h"
#include "eprom/picture_byte.h"

namespace {

/// One stretch of the frame as the layout produces it: a run of one byte value or one line's picture bytes.
struct FramePiece {
  int32_t offset;
  ByteKind kind;
  int block;  // picture bytes: the block (1 or 2) and the picture row the line carries
  int row;
  uint8_t byte;  // runs: the byte they repeat
};

ByteKind kind_of_run(uint8_t byte) {
  switch (byte) {
    case SYNC_BYTE: return ByteKind::sync;
    case BLANK_BYTE: return ByteKind::blank;
    default: return ByteKind::fill;
  }
}

// The frame layout recorded once, piece by piece, to tell what lies at any offset.
const std::vector<FramePiece>& frame_pieces() {
  static const std::vector<FramePiece> pieces = [] {
    std::vector<FramePiece> recorded;
    BuildState state;
    int block = 0, row = 0;
    const FrameTarget target{
        {},
        [&] {
          ++block;
          row = 0;
        },
        [&] { ++row; },
        [&](uint8_t byte, int32_t count) {
          recorded.push_back({state.byte_counter - 1, kind_of_run(byte), 0, 0, byte});
          state.byte_counter += count;
        },
        [&](std::span<const uint8_t, PICTURE_WIDTH>) {
          recorded.push_back({state.byte_counter - 1, ByteKind::picture, block, row - 1, 0});
          state.byte_counter += PICTURE_WIDTH;
        },
    };
    lay_out_frame(state, target);
    return recorded;
  }();
  return pieces;
}

// The picture bytes of one row of each picture, by the same packing as the dialogue's.
void pack_picture_row(const Picture& picture_1, const Picture& picture_2, int row,
                      std::array<uint8_t, PICTURE_WIDTH>& line_pixels) {
  for (int column = 0; column < PICTURE_WIDTH; ++column) {
    const Rgb a = picture_1.at(column, row), b = picture_2.at(column, row);
    line_pixels[static_cast<size_t>(column)] = pack_components(a.red, a.green, a.blue, b.red, b.green, b.blue);
  }
}

uint8_t lit(uint8_t byte, int picture, Colour colour) {
  return (byte & COLOUR_BIT_MASKS[static_cast<size_t>(picture - 1)][colour]) != 0 ? 255 : 0;
}

// The pixel of each picture that a picture byte carries, for every byte value.
struct PixelPair {
  Rgb first, second;
};
const std::array<PixelPair, 256>& pixels_of_bytes() {
  static const std::array<PixelPair, 256> table = [] {
    std::array<PixelPair, 256> pairs{};
    for (size_t value = 0; value < pairs.size(); ++value) {
      const auto byte = static_cast<uint8_t>(value);
      pairs[value] = {{lit(byte, 1, RED), lit(byte, 1, GREEN), lit(byte, 1, BLUE)},
                      {lit(byte, 2, RED), lit(byte, 2, GREEN), lit(byte, 2, BLUE)}};
    }
    return pairs;
  }();
  return table;
}

// The address map moves whole runs of bytes whose low address lines keep their place.
constexpr int32_t KEPT_RUN = int32_t{1} << ADDRESS_KEPT_LOW_BITS;

}  // namespace

void build_frame(const Picture& picture_1, const Picture& picture_2, ImageSpan frame) {
  BuildState state;
  int row = 0;
  const FrameTarget target{
      {},
      [&] { row = 0; },
      [&] { pack_picture_row(picture_1, picture_2, row++, state.line_pixels); },
      [&](uint8_t byte, int32_t count) {
        std::memset(&frame[static_cast<size_t>(state.byte_counter - 1)], byte, static_cast<size_t>(count));
        state.byte_counter += count;
      },
      [&](std::span<const uint8_t, PICTURE_WIDTH> line_pixels) {
        std::memcpy(&frame[static_cast<size_t>(state.byte_counter - 1)], line_pixels.data(), line_pixels.size());
        state.byte_counter += PICTURE_WIDTH;
      },
  };
  lay_out_frame(state, target);
}

void map_address_lines(ConstImageSpan frame, ImageSpan image) {
  for (int32_t offset = 0; offset < IMAGE_BYTES; offset += KEPT_RUN) {
    std::memcpy(&image[static_cast<size_t>(offset)], &frame[static_cast<size_t>(source_address(offset))], KEPT_RUN);
  }
}

void unmap_address_lines(ConstImageSpan image, ImageSpan frame) {
  for (int32_t offset = 0; offset < IMAGE_BYTES; offset += KEPT_RUN) {
    std::memcpy(&frame[static_cast<size_t>(source_address(offset))], &image[static_cast<size_t>(offset)], KEPT_RUN);
  }
}

ImageBytes build_image(const Picture& picture_1, const Picture& picture_2) {
  ImageBytes frame(IMAGE_BYTES), image(IMAGE_BYTES);
  build_frame(picture_1, picture_2, ImageSpan(frame));
  map_address_lines(ConstImageSpan(frame), ImageSpan(image));
  return image;
}

void decode_image(ConstImageSpan image, Picture& picture_1, Picture& picture_2) {
  ImageBytes frame(IMAGE_BYTES);
  unmap_address_lines(image, ImageSpan(frame));
  picture_1 = Picture{};
  picture_2 = Picture{};
  for (const FramePiece& piece : frame_pieces()) {
    if (piece.kind != ByteKind::picture || piece.block != 1) continue;
    const std::span<const uint8_t, PICTURE_WIDTH> bytes(&frame[static_cast<size_t>(piece.offset)], PICTURE_WIDTH);
    const std::span<Rgb, PICTURE_WIDTH> row_1(&picture_1.at(0, piece.row), PICTURE_WIDTH);
    const std::span<Rgb, PICTURE_WIDTH> row_2(&picture_2.at(0, piece.row), PICTURE_WIDTH);
    for (size_t column = 0; column < PICTURE_WIDTH; ++column) {
      const PixelPair& pair = pixels_of_bytes()[bytes[column]];
      row_1[column] = pair.first;
      row_2[column] = pair.second;
    }
  }
}

ImageBytes conforming_image(ConstImageSpan image) {
  ImageBytes frame(IMAGE_BYTES), conforming(IMAGE_BYTES);
  unmap_address_lines(image, ImageSpan(frame));
  // Where each row of the first block lies, for the second block's copy of it.
  std::array<int32_t, PICTURE_HEIGHT> first_block_rows{};
  const auto& pieces = frame_pieces();
  for (size_t k = 0; k < pieces.size(); ++k) {
    const FramePiece& piece = pieces[k];
    uint8_t* bytes = &frame[static_cast<size_t>(piece.offset)];
    if (piece.kind != ByteKind::picture) {
      const int32_t end = k + 1 < pieces.size() ? pieces[k + 1].offset : IMAGE_BYTES;
      std::memset(bytes, piece.byte, static_cast<size_t>(end - piece.offset));
    } else if (piece.block == 1) {
      // Decoding keeps all six colour bits and building puts the kind bits back over them.
      for (int column = 0; column < PICTURE_WIDTH; ++column) bytes[column] |= PICTURE_KIND_BITS;
      first_block_rows[static_cast<size_t>(piece.row)] = piece.offset;
    } else {
      std::memcpy(bytes, &frame[static_cast<size_t>(first_block_rows[static_cast<size_t>(piece.row)])], PICTURE_WIDTH);
    }
  }
  map_address_lines(ConstImageSpan(frame), ImageSpan(conforming));
  return conforming;
}

ImageComparison compare_images(ConstImageSpan expected, ConstImageSpan found, size_t listed) {
  ImageComparison comparison;
  // Stretches that agree are passed over whole; only those that differ are looked at byte by byte.
  constexpr int32_t STRETCH = 4096;
  static_assert(IMAGE_BYTES % STRETCH == 0);
  for (int32_t start = 0; start < IMAGE_BYTES; start += STRETCH) {
    const auto from = static_cast<size_t>(start);
    if (std::memcmp(&expected[from], &found[from], STRETCH) == 0) continue;
    for (int32_t offset = start; offset < start + STRETCH; ++offset) {
      const auto at = static_cast<size_t>(offset);
      if (expected[at] == found[at]) continue;
      ++comparison.different_bytes;
      if (comparison.first_differences.size() < listed) {
        comparison.first_differences.push_back({offset, expected[at], found[at]});
      }
    }
  }
  return comparison;
}

ByteRole role_of_frame_byte(int32_t frame_offset) {
  const auto& pieces = frame_pieces();
  const auto after = std::upper_bound(pieces.begin(), pieces.end(), frame_offset,
                                      [](int32_t offset, const FramePiece& piece) { return offset < piece.offset; });
  const FramePiece& piece = *(after - 1);
  ByteRole role;
  role.kind = piece.kind;
  role.line = frame_offset / LINE_BYTES + 1;
  role.byte_in_line = frame_offset % LINE_BYTES;
  if (piece.kind == ByteKind::picture) {
    role.block = piece.block;
    role.column = frame_offset - piece.offset;
    role.row = piece.row;
  }
  return role;
}
