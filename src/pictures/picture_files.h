// Pictures as files: read in any format SDL2_image reads (400 x 288 pictures, or sources of any size to be
// fitted), written as the 24-bit BMP the dialogue reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "eprom/picture.h"

/// Reads a picture of any format SDL2_image reads; false with `reason` (code page 850, French; the caller names
/// the file) when it cannot, or when it is not 400 x 288.
bool read_picture_file(const std::string& path, Picture& picture, std::string& reason);

/// Decodes a picture file held in memory (its format told by its content) in this process; false with `reason`
/// as above. SDL2_image's readers are not safe against every malformed file: read_picture_file and
/// picture_from_bytes_apart run them in a child process instead.
bool picture_from_bytes(std::span<const uint8_t> bytes, Picture& picture, std::string& reason);

/// picture_from_bytes in a child process: a reader that crashes or runs for ever gives a refusal.
bool picture_from_bytes_apart(std::span<const uint8_t> bytes, Picture& picture, std::string& reason);

/// A picture of any size as it is decoded, seen in place: `width` x `height` pixels row by row from the top, each
/// row `row_bytes` long from the left, each pixel its red, green and blue bytes, then alpha when `has_alpha`.
struct SourcePixels {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t row_bytes = 0;
  bool has_alpha = false;
  /// Waits until the rows above `end_row` are decoded; null when all rows are there from the start (a PNG is
  /// decoded row by row while the rows above are already being fitted).
  std::function<void(int end_row)> await_rows;
  /// Turns `count` pixels from `in` (laid out as above) into the linear light of their red, green and blue, three
  /// floats a pixel, alpha left out; null when the components are sRGB (a picture without a colour profile).
  std::function<void(const uint8_t* in, int count, float* out)> light_of;

  /// Waits until rows 0 to `end_row` - 1 can be read: whoever reads rows calls this first.
  void wait_for_rows(int end_row) const {
    if (await_rows) await_rows(end_row);
  }
};

/// What is made of a source picture: a 400 x 288 picture, such as the source fitted onto the board.
struct SourceWork {
  std::function<Picture(const SourcePixels&)> make;
  /// By how much a source of `width` x `height` pixels (upright) may be made smaller before `make` takes it and
  /// lose nothing that `make` keeps, at least 1 (source_reduction of the fitting); null for 1. A JPEG is decoded
  /// smaller when it may.
  std::function<double(int width, int height)> reduction = nullptr;
};

/// Whether a picture of `width` x `height` pixels may be read as a source; false with `reason` when not (empty,
/// or more than LARGEST_SOURCE_PIXELS).
bool source_size_accepted(int64_t width, int64_t height, std::string& reason);

/// The most pixels a source picture may have.
constexpr int64_t LARGEST_SOURCE_PIXELS = 64'000'000;
/// The longest source file read: one of LARGEST_SOURCE_PIXELS in a format that compresses nothing (BMP, 4 bytes a
/// pixel) fits in it.
constexpr size_t LONGEST_SOURCE_FILE = size_t{256} << 20;

/// Reads a picture of any format SDL2_image reads (a PNG through libspng, into the same pixels; a JPEG through
/// libjpeg-turbo) and of any size up to LARGEST_SOURCE_PIXELS (read from its header first, for PNG, BMP, JPEG and
/// QOI), turned upright by its EXIF orientation (JPEG, PNG) and with the light its ICC profile gives (JPEG,
/// PNG), and puts in `picture` what `make` makes of it. Reading and making run in a child
/// process, as read_picture_file's reading does, so the large decoded picture lives and dies there; false with
/// `reason` (code page 850, French).
bool read_source_picture_file(const std::string& path, const SourceWork& make, Picture& picture,
                              std::string& reason);

/// What `make` makes of a PNG held in memory as read_source_picture_file decodes it with libspng, in this
/// process; false, with nothing made, for a file it leaves to SDL2_image (another format, a grey or RGB picture
/// with a transparent colour, a refused size, a file libspng will not read).
bool source_png_from_bytes(std::span<const uint8_t> bytes, const SourceWork& make, Picture& picture);

/// read_source_picture_file of a file held in memory.
bool source_picture_from_bytes_apart(std::span<const uint8_t> bytes, const SourceWork& make, Picture& picture,
                                     std::string& reason);

/// The bytes of `picture` as a 24-bit bottom-up BMP with a 54-byte header, its pixel array ending the file: the
/// form the dialogue reads. The commands write it with write_file_atomically.
std::string picture_bmp_bytes(const Picture& picture);
