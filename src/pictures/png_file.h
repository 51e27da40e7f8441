// Pictures written as PNG: SDL2_image's encoder into memory, so that the commands write the file atomically.
#pragma once

#include <cstdint>
#include <span>
#include <string>

/// The PNG file of a `width` x `height` picture whose `rgb` holds 3 bytes (red, green, blue) per pixel, row by
/// row from the top; false with `reason` (code page 850) when the encoder fails.
bool png_bytes(std::span<const uint8_t> rgb, int width, int height, std::string& png, std::string& reason);
