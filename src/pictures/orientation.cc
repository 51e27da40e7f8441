/*
 * Reads the orientation from an EXIF block's first image directory and copies stored pixels into
 * the arrangement a viewer shows. jpeg_exif_orientation checks for the "Exif\0\0" prefix and
 * passes the rest to exif_orientation, which gives 1 on any bad header, bound or value.
 * orient_pixels maps each output pixel back to the stored pixel it shows.
 */
#include "pictures/orientation.h"

#include <cstring>

namespace {

// The EXIF tag of the orientation, and the TIFF type of a 16-bit number.
constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr uint16_t SHORT_TYPE = 3;

}  // namespace

int exif_orientation(std::span<const uint8_t> tiff) {
  // Eight bytes hold the byte-order mark, the 42 and the directory's offset.
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  // Reads a 1 to 4 byte unsigned number at `at` in the block's byte order; bytes 2A 00 read as 42
  // when little-endian.
  auto number = [&](size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint8_t byte = tiff[at + (little ? bytes - 1 - i : i)];
      value = value << 8 | byte;
    }
    return value;
  };
  if (number(2, 2) != 42) return 1;
  const uint32_t directory = number(4, 4);
  // Leaves room for the two-byte entry count; each entry's 12 bytes are checked inside the loop.
  if (directory > tiff.size() - 2) return 1;
  const uint32_t entries = number(directory, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + size_t{12} * i;
    if (entry + 12 > tiff.size()) return 1;
    if (number(entry, 2) != ORIENTATION_TAG) continue;
    // Only a single SHORT value is accepted; any other type or count gives 1 without looking
    // further.
    if (number(entry + 2, 2) != SHORT_TYPE || number(entry + 4, 4) != 1) return 1;
    const uint32_t orientation = number(entry + 8, 2);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  }
  return 1;
}

int jpeg_exif_orientation(std::span<const uint8_t> segment) {
  static constexpr uint8_t EXIF[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (segment.size() < sizeof EXIF || std::memcmp(segment.data(), EXIF, sizeof EXIF) != 0) return 1;
  return exif_orientation(segment.subspan(sizeof EXIF));
}

void orient_pixels(const uint8_t* pixels, int width, int height, size_t row_bytes, int pixel_bytes, int orientation,
                   std::vector<uint8_t>& upright) {
  const bool turned = orientation_turns(orientation);
  // Orientations 5 to 8 swap the output's width and height.
  const int out_width = turned ? height : width, out_height = turned ? width : height;
  upright.resize(static_cast<size_t>(out_width) * out_height * pixel_bytes);
  uint8_t* out = upright.data();
  for (int y = 0; y < out_height; ++y) {
    for (int x = 0; x < out_width; ++x, out += pixel_bytes) {
      // The stored pixel that shows at (x, y).
      int from_x = x, from_y = y;
      // With orientation 6, a stored 4 x 3 picture comes out 3 x 4, and output (0, 0) reads stored
      // (0, 2), its bottom-left pixel.
      switch (orientation) {
        case 2: from_x = width - 1 - x; break;
        case 3: from_x = width - 1 - x, from_y = height - 1 - y; break;
        case 4: from_y = height - 1 - y; break;
        case 5: from_x = y, from_y = x; break;
        case 6: from_x = y, from_y = height - 1 - x; break;
        case 7: from_x = width - 1 - y, from_y = height - 1 - x; break;
        case 8: from_x = width - 1 - y, from_y = x; break;
        default: break;
      }
      std::memcpy(out, pixels + static_cast<size_t>(from_y) * row_bytes + static_cast<size_t>(from_x) * pixel_bytes,
                  pixel_bytes);
    }
  }
}
