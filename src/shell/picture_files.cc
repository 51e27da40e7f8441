/*
 * Converts between picture files and the 400 × 288 Picture grid. Reading goes through SDL2_image:
 * read_picture_file checks the path with stat, hands an opened FILE to SDL, and
 * picture_from_surface refuses any other size, converts to RGB24 and copies the pixels row by row.
 * picture_from_bytes takes the same route from memory. Writing builds a bottom-up 24-bit BMP in a
 * string and passes it to write_file_atomically. load_picture and save_picture_bmp put the file's
 * name, converted to code page 850, in front of the reason.
 */
#include "shell/picture_files.h"

#include <SDL_image.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "console/cp850.h"
#include "files/atomic_file.h"

namespace {

// Takes the pixels of a loaded surface (and frees it); any alpha is ignored.
bool picture_from_surface(SDL_Surface* loaded, Picture& picture, std::string& reason) {
  // On every refusal `picture` is left untouched; pixels are written only after the size check,
  // the conversion and the lock have all succeeded.
  if (loaded == nullptr) {
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  // The size is checked before converting, so a wrong-sized picture is refused with its own
  // dimensions, such as 144 × 288.
  if (loaded->w != PICTURE_WIDTH || loaded->h != PICTURE_HEIGHT) {
    reason = std::to_string(loaded->w) + cp850(" × ") + std::to_string(loaded->h) + cp850(" pixels, 400 × 288 attendus");
    SDL_FreeSurface(loaded);
    return false;
  }
  // RGB24 gives three bytes per pixel in red, green, blue order whatever the source format, and
  // drops any alpha. The loaded surface is freed at once because only the copy is read.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (rgb == nullptr || SDL_LockSurface(rgb) != 0) {
    if (rgb != nullptr) SDL_FreeSurface(rgb);
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  for (int row = 0; row < PICTURE_HEIGHT; ++row) {
    // Rows are stepped by the surface's pitch rather than by 1,200, since an SDL surface's rows
    // may be padded.
    const auto* line = static_cast<const uint8_t*>(rgb->pixels) + static_cast<ptrdiff_t>(row) * rgb->pitch;
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      picture.at(column, row) = {line[3 * column], line[3 * column + 1], line[3 * column + 2]};
    }
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return true;
}

// The file name's extension, which tells SDL2_image the formats it cannot recognise by their content (TGA).
std::string extension_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory name. So "/a/b.c/pic" gives an empty
  // extension, "pic.tga" gives "tga", and a trailing dot gives an empty one.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

void put_u16(std::string& bytes, uint32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& bytes, uint32_t value) {
  put_u16(bytes, value & 0xFFFF);
  put_u16(bytes, value >> 16);
}

std::string named(const std::string& path, const std::string& reason) {
  // Host names are UTF-8; the problem is code page 850 like every text of the program.
  return utf8_to_cp850(path) + " : " + reason;
}

}  // namespace

bool read_picture_file(const std::string& path, Picture& picture, std::string& reason) {
  struct stat status {};
  // stat runs first so that a directory is refused with EISDIR's text before any open is tried.
  if (::stat(path.c_str(), &status) != 0) {
    reason = host_error_text(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = host_error_text(EISDIR);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = host_error_text(errno);
    return false;
  }
  // With autoclose set, the RWops owns `file`; the FILE is closed here only when the RWops cannot
  // be made.
  SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
  if (source == nullptr) {
    std::fclose(file);
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  // A freesrc of 1 makes SDL2_image free the source, and with it the FILE, whether loading
  // succeeds or fails.
  return picture_from_surface(IMG_LoadTyped_RW(source, 1, extension_of(path).c_str()), picture, reason);
}

bool picture_from_bytes(std::span<const uint8_t> bytes, Picture& picture, std::string& reason) {
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (source == nullptr) {
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  // No file name is known here, so IMG_Load_RW must recognise the format from the bytes alone.
  return picture_from_surface(IMG_Load_RW(source, 1), picture, reason);
}

bool load_picture(const std::string& path, Picture& picture, std::string& problem) {
  std::string reason;
  if (read_picture_file(path, picture, reason)) return true;
  problem = named(path, reason);
  return false;
}

std::string picture_bmp_bytes(const Picture& picture) {
  // A 14-byte file header plus a 40-byte BITMAPINFOHEADER, so the pixel offset is 54 and the file
  // size is 54 + 345,600 = 345,654.
  constexpr uint32_t HEADER_BYTES = 14 + 40;
  std::string bytes;
  bytes.reserve(HEADER_BYTES + PICTURE_BYTES);
  bytes += "BM";
  put_u32(bytes, HEADER_BYTES + PICTURE_BYTES);
  // Two reserved 16-bit fields, both zero.
  put_u32(bytes, 0);
  put_u32(bytes, HEADER_BYTES);
  put_u32(bytes, 40);
  put_u32(bytes, PICTURE_WIDTH);
  put_u32(bytes, PICTURE_HEIGHT);  // positive: the bottom row comes first
  put_u16(bytes, 1);
  put_u16(bytes, 24);
  put_u32(bytes, 0);  // no compression
  // The image size field, then the horizontal and vertical resolutions, then zero colours used and
  // zero important colours.
  put_u32(bytes, PICTURE_BYTES);
  put_u32(bytes, 2835);  // 72 dots per inch
  put_u32(bytes, 2835);
  put_u32(bytes, 0);
  put_u32(bytes, 0);
  // A row of 1,200 bytes needs no padding.
  for (int row = PICTURE_HEIGHT - 1; row >= 0; --row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      const Rgb& pixel = picture.at(column, row);
      // BMP stores each pixel blue first, the reverse of Rgb's order.
      bytes += static_cast<char>(pixel.blue);
      bytes += static_cast<char>(pixel.green);
      bytes += static_cast<char>(pixel.red);
    }
  }
  return bytes;
}

bool save_picture_bmp(const std::string& path, const Picture& picture, std::string& problem) {
  std::string reason;
  if (write_file_atomically(path, picture_bmp_bytes(picture), reason)) return true;
  problem = named(path, reason);
  return false;
}
