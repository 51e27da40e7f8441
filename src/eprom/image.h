// The EPROM image in memory, for the commands: two pictures through the frame layout and the address-line map
// to the image, and back from an image to its pictures and the image they make.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "eprom/eprom.h"
#include "eprom/picture.h"

/// IMAGE_BYTES bytes: a frame as laid out (inter.bin's bytes) or an EPROM image.
using ImageBytes = std::vector<uint8_t>;
using ImageSpan = std::span<uint8_t, IMAGE_BYTES>;
using ConstImageSpan = std::span<const uint8_t, IMAGE_BYTES>;

/// Lays out the frame of two pictures in `frame`: the picture lines carry their rows from the top, the bottom row
/// on none.
void build_frame(const Picture& picture_1, const Picture& picture_2, ImageSpan frame);

/// The EPROM image of a frame: its byte at offset o is the frame's byte at source_address(o).
void map_address_lines(ConstImageSpan frame, ImageSpan image);

/// The frame an EPROM image was made from, map_address_lines undone.
void unmap_address_lines(ConstImageSpan image, ImageSpan frame);

/// The EPROM image of two pictures, as the dialogue's two passes make it.
ImageBytes build_image(const Picture& picture_1, const Picture& picture_2);

/// The two pictures the first picture block of `image` carries, each component 0 or 255; the bottom row, which
/// no line carries, is black.
void decode_image(ConstImageSpan image, Picture& picture_1, Picture& picture_2);

/// The image that the pictures of `image`'s first picture block build: build_image of decode_image's pictures,
/// made straight from the image's bytes. Where `image` differs from it, its frame does not conform.
ImageBytes conforming_image(ConstImageSpan image);

/// One byte where an image differs from the image expected.
struct ByteDifference {
  int32_t eprom_offset;
  uint8_t expected;
  uint8_t found;
};

/// How two images differ: how many bytes, and the first of them in EPROM address order.
struct ImageComparison {
  int32_t different_bytes = 0;
  std::vector<ByteDifference> first_differences;
};

/// Compares `found` with `expected` byte by byte, keeping at most `listed` differences.
ImageComparison compare_images(ConstImageSpan expected, ConstImageSpan found, size_t listed);

/// What the frame layout puts at a frame offset.
enum class ByteKind { sync, blank, picture, fill };

/// Where a frame offset lies and what it holds. Lines count from 1 through the whole image (the filler runs on
/// past line 625 in lines of LINE_BYTES).
struct ByteRole {
  ByteKind kind = ByteKind::fill;
  int32_t line = 0;
  int32_t byte_in_line = 0;
  /// For a picture byte: the picture block (1 or 2), and the pixel's column and row counted from 0 at the top left.
  int block = 0;
  int column = 0;
  int row = 0;
};

/// The role of the byte at `frame_offset` (0 to IMAGE_BYTES - 1), from the frame layout.
ByteRole role_of_frame_byte(int32_t frame_offset);
