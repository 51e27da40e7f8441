// JPEG sources decoded by libjpeg-turbo (Debian: libjpeg62-turbo-dev): sized from their frame header, decoded
// smaller by the codec's own scaling when the fitting reduces them anyway, CMYK converted, turned upright and
// their colour profile applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pictures/picture_files.h"

/// Reads up to `size` bytes of a file at `offset` into `area`; the count read, short at its end.
using ReadAt = std::function<size_t(uint8_t* area, size_t size, size_t offset)>;

/// Whether a file that starts with `start` (its first bytes, at least 3) is a JPEG.
bool starts_as_jpeg(const uint8_t* start, size_t size);

/// What `work` makes of the JPEG file of `length` bytes that `read` reads. Its size is read from its frame header
/// and refused past the limits before any pixel is decoded; it is decoded at 1/2, 1/4 or 1/8 of its size when it
/// is still at least as large as the area it is fitted to; CMYK and YCCK pictures become sRGB; its EXIF
/// orientation is applied and its ICC profile gives the light of its pixels. False with `reason` (code page 850)
/// when the size is refused or the file is cut short or corrupt (a warning of the decoder counts as much as an
/// error).
bool make_from_jpeg(const ReadAt& read, size_t length, const SourceWork& work, Picture& picture, std::string& reason);
