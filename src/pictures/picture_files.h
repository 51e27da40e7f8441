// Pictures as files: read in any format SDL2_image reads (400 x 288 pictures, or sources of any size to be
// fitted), written as the 24-bit BMP the dialogue reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

/// A picture of any size as it was decoded: `width` x `height` pixels of red, green, blue and alpha bytes, row
/// by row from the top, each row from the left.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

/// The most pixels a source picture may have (256 MiB of RGBA).
constexpr int64_t LARGEST_SOURCE_PIXELS = 64'000'000;

/// Reads a picture of any format SDL2_image reads and of any size up to LARGEST_SOURCE_PIXELS, in a child process
/// as read_picture_file does; false with `reason` (code page 850, French) when it cannot.
bool read_source_picture_file(const std::string& path, SourcePicture& source, std::string& reason);

/// read_source_picture_file of a file held in memory.
bool source_picture_from_bytes_apart(std::span<const uint8_t> bytes, SourcePicture& source, std::string& reason);

/// The bytes of `picture` as a 24-bit bottom-up BMP with a 54-byte header, its pixel array ending the file: the
/// form the dialogue reads. The commands write it with write_file_atomically.
std::string picture_bmp_bytes(const Picture& picture);
