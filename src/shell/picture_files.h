// Pictures as files: read in any format SDL2_image reads, written as the 24-bit BMP the dialogue reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "eprom/picture.h"

/// Reads a picture of any format SDL2_image reads; false with `problem` (code page 850, French, naming the file) when it cannot, or when it is not 400 x 288.
bool load_picture(const std::string& path, Picture& picture, std::string& problem);
/// Writes `picture` as a 400 x 288 24-bit bottom-up BMP (the form the dialogue reads), atomically; false with `problem` when it cannot.
bool save_picture_bmp(const std::string& path, const Picture& picture, std::string& problem);

/// load_picture with `reason` alone (code page 850), for a caller that names the file itself.
bool read_picture_file(const std::string& path, Picture& picture, std::string& reason);

/// Decodes a picture file held in memory (its format told by its content) in this process; false with `reason`
/// as above. SDL2_image's readers are not safe against every malformed file: read_picture_file and
/// picture_from_bytes_apart run them in a child process instead.
bool picture_from_bytes(std::span<const uint8_t> bytes, Picture& picture, std::string& reason);

/// picture_from_bytes in a child process: a reader that crashes or runs for ever gives a refusal.
bool picture_from_bytes_apart(std::span<const uint8_t> bytes, Picture& picture, std::string& reason);

/// The bytes of `picture` as a 24-bit bottom-up BMP with a 54-byte header, its pixel array ending the file.
std::string picture_bmp_bytes(const Picture& picture);
