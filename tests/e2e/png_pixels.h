// Reading a PNG file back for tests, through SDL2_image: its size and pixels, 3 bytes each, row by row.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <string>
#include <vector>

/// Reads `path`'s size and pixels; false, with nothing read, when it cannot be read.
inline bool read_png_pixels(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  SDL_Surface* read = IMG_Load(path.c_str());
  SDL_Surface* converted = read ? SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
  if (read) SDL_FreeSurface(read);
  if (!converted) return false;
  width = converted->w;
  height = converted->h;
  rgb.clear();
  for (int y = 0; y < converted->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch;
    rgb.insert(rgb.end(), row, row + converted->w * 3);
  }
  SDL_FreeSurface(converted);
  return true;
}
