// Pictures as files: read in any format SDL2_image reads, written as the 24-bit BMP the dialogue reads.
#pragma once

#include <cstdint>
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

/// The bytes of `picture` as a 24-bit bottom-up BMP with a 54-byte header, its pixel array ending the file: the
/// form the dialogue reads. The commands write it with write_file_atomically.
std::string picture_bmp_bytes(const Picture& picture);
