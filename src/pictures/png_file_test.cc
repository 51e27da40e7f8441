/*
 * Checks that png_bytes writes an 8-bit RGB PNG of the given size that decodes back to the same
 * pixels, and that it refuses a buffer of the wrong length.
 */
#include "pictures/png_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t big_endian_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Most significant byte first: 00 00 00 05 gives 5.
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

TEST(PngBytes, IsAnRgbPngOfTheSizeGivenThatReadsBackPixelForPixel) {
  const int width = 5, height = 3;
  std::vector<uint8_t> rgb(width * height * 3);
  // Bytes wrap modulo 256 (i = 16 gives 272, stored as 16), so neighbouring channels differ and a
  // swap shows.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 17);
  std::string png, reason;
  ASSERT_TRUE(png_bytes(rgb, width, height, png, reason)) << reason;
  // The signature, then the IHDR chunk: width, height, 8 bits, colour type 2 (RGB).
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian_at(png, 16), 5u);
  EXPECT_EQ(big_endian_at(png, 20), 3u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);

  SDL_Surface* read = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
  ASSERT_NE(read, nullptr) << SDL_GetError();
  // The decoded surface's format is not fixed, so it is converted before comparing; rows are
  // stepped by pitch, which may include padding.
  SDL_Surface* rgb24 = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(read);
  ASSERT_NE(rgb24, nullptr);
  for (int y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(rgb24->pixels) + y * rgb24->pitch;
    for (int i = 0; i < width * 3; ++i) EXPECT_EQ(row[i], rgb[static_cast<size_t>(y * width * 3 + i)]) << y << " " << i;
  }
  SDL_FreeSurface(rgb24);
}

TEST(PngBytes, RefusesPixelsOfAnotherSize) {
  // 2 x 2 x 3 would be 12 bytes; 10 must be refused with a reason.
  std::vector<uint8_t> rgb(10);
  std::string png, reason;
  EXPECT_FALSE(png_bytes(rgb, 2, 2, png, reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
