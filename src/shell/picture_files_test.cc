/*
 * Tests picture_files: the exact header and byte placement picture_bmp_bytes writes, a save and
 * reload that must return every pixel, and the file-naming problems of both calls. It also checks
 * that in-memory decoding refuses a wrong width and unreadable bytes.
 */
#include "shell/picture_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/cp850.h"

namespace {

namespace fs = std::filesystem;

// Reads a little-endian 32-bit value, the way every BMP header field is stored.
uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

TEST(PictureBmp, IsA24BitBottomUpBmpWhosePixelArrayEndsTheFile) {
  Picture picture;
  picture.at(0, 0) = {1, 2, 3};      // top left
  picture.at(399, 287) = {4, 5, 6};  // bottom right
  const std::string bytes = picture_bmp_bytes(picture);
  ASSERT_EQ(bytes.size(), 54u + 345600u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u32_at(bytes, 2), 345654u);
  EXPECT_EQ(u32_at(bytes, 10), 54u);
  EXPECT_EQ(u32_at(bytes, 14), 40u);
  EXPECT_EQ(u32_at(bytes, 18), 400u);
  EXPECT_EQ(u32_at(bytes, 22), 288u);
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(u32_at(bytes, 30), 0u);
  // The bottom row comes first, each pixel blue, green, red; the top row's last pixel ends the file.
  EXPECT_EQ(bytes.substr(54 + 399 * 3, 3), "\x06\x05\x04");
  // The top row is stored last, starting at 54 + 287 × 1,200. Its first pixel, 1, 2, 3, is stored
  // reversed.
  EXPECT_EQ(bytes.substr(54 + 287 * 1200, 3), "\x03\x02\x01");
}

TEST(PictureFiles, SavedPicturesLoadBackPixelForPixel) {
  std::string pattern = (fs::temp_directory_path() / "korandel-pictures-XXXXXX").string();
  const fs::path directory = ::mkdtemp(pattern.data());
  Picture picture;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    // Each component follows a different rule of the index, so swapped channels, rows or columns
    // would not read back equal. The uint8_t cast wraps each value modulo 256.
    picture.pixels[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 400), static_cast<uint8_t>(i * 7)};
  }
  std::string problem;
  ASSERT_TRUE(save_picture_bmp((directory / "p.bmp").string(), picture, problem)) << problem;
  Picture loaded;
  ASSERT_TRUE(load_picture((directory / "p.bmp").string(), loaded, problem)) << problem;
  EXPECT_TRUE(loaded.pixels == picture.pixels);
  // Problems name the file.
  EXPECT_FALSE(load_picture((directory / "none.png").string(), loaded, problem));
  // A missing file's problem is its path, then " : ", then the host's error text.
  EXPECT_EQ(problem, (directory / "none.png").string() + " : introuvable");
  EXPECT_FALSE(save_picture_bmp((directory / "none" / "p.bmp").string(), picture, problem));
  EXPECT_EQ(problem, (directory / "none" / "p.bmp").string() + cp850(" : écriture impossible : dossier introuvable"));
  fs::remove_all(directory);
}

TEST(PictureFiles, PicturesInMemoryOfAnotherSizeAreRefused) {
  Picture picture;
  std::string bytes = picture_bmp_bytes(picture);
  // Only the width field changes, to 144 (0x90 plus 0 × 256). The refusal therefore comes from the
  // size check and names 144 × 288.
  bytes[18] = static_cast<char>(144);  // width 144: the file is then longer than its pixels need
  bytes[19] = 0;
  std::string reason;
  EXPECT_FALSE(picture_from_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), picture,
                                  reason));
  EXPECT_EQ(reason, cp850("144 × 288 pixels, 400 × 288 attendus"));
  // Bytes that begin like a GIF but are not one fail inside SDL2_image, giving the generic
  // unreadable-image reason.
  const std::string junk = "GIF89a not really";
  EXPECT_FALSE(picture_from_bytes(std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()), picture,
                                  reason));
  EXPECT_EQ(reason, "n'est pas une image lisible");
}

}  // namespace
