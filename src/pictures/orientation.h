// A photo's orientation: how a viewer turns its stored pixels upright, as its EXIF data says (JPEG's APP1
// segment, PNG's eXIf chunk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// The orientation (1 to 8, as EXIF numbers them: 1 upright, 3 upside down, 6 to be turned a quarter clockwise,
/// 8 a quarter anticlockwise, 2, 4, 5 and 7 their mirror images) that the first image directory of `tiff`, an
/// EXIF block from its byte-order mark ("II" or "MM"), gives; 1 when it gives none or cannot be read.
int exif_orientation(std::span<const uint8_t> tiff);

/// The orientation of a JPEG's APP1 segment `segment` (its bytes after the length), which starts "Exif\0\0" when
/// it is EXIF data; 1 when it is not.
int jpeg_exif_orientation(std::span<const uint8_t> segment);

/// Whether pictures of `orientation` are turned a quarter, their width and height swapped.
inline bool orientation_turns(int orientation) { return orientation >= 5 && orientation <= 8; }

/// `width` x `height` pixels of `pixel_bytes` bytes each, rows `row_bytes` apart from the top, as a viewer shows
/// them under `orientation`: rows of the upright picture's width (the height when turned), packed, in `upright`.
void orient_pixels(const uint8_t* pixels, int width, int height, size_t row_bytes, int pixel_bytes, int orientation,
                   std::vector<uint8_t>& upright);
