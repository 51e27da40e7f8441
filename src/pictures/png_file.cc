/*
 * Encodes packed RGB pixels as PNG bytes in a string, without writing a file. The caller's pixels
 * are wrapped in an SDL surface without being copied, and SDL_image encodes it into an SDL_RWops
 * whose callbacks write into the caller's string through a GrowingString. That GrowingString lives
 * on png_bytes's stack and the stream only points at it. So the stream must be finished before
 * png_bytes returns, which the close request passed to IMG_SavePNG_RW provides.
 */
#include "pictures/png_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

#include "console/cp850.h"

namespace {

// An SDL stream that grows a string as the encoder writes, seeks included.
struct GrowingString {
  std::string* bytes;
  size_t position = 0;
};

GrowingString& growing(SDL_RWops* stream) { return *static_cast<GrowingString*>(stream->hidden.unknown.data1); }

Sint64 stream_size(SDL_RWops* stream) { return static_cast<Sint64>(growing(stream).bytes->size()); }

Sint64 stream_seek(SDL_RWops* stream, Sint64 offset, int whence) {
  GrowingString& g = growing(stream);
  const Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(g.position)
                                              : static_cast<Sint64>(g.bytes->size());
  // SDL_SetError returns -1, which SDL reads as a failed seek; the position is left as it was.
  if (base + offset < 0) return SDL_SetError("seek before the start");
  g.position = static_cast<size_t>(base + offset);
  return base + offset;
}

size_t stream_read(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t stream_write(SDL_RWops* stream, const void* data, size_t size, size_t count) {
  GrowingString& g = growing(stream);
  const size_t length = size * count;
  // A write past the end grows the string, zero-filling any gap left by an earlier seek: with size
  // 10 and position 4, writing 8 bytes resizes to 12 and overwrites bytes 4 to 11.
  if (g.bytes->size() < g.position + length) g.bytes->resize(g.position + length);
  std::memcpy(g.bytes->data() + g.position, data, length);
  g.position += length;
  // SDL's write callback reports whole objects written, not bytes.
  return count;
}

int stream_close(SDL_RWops* stream) {
  // Frees only the RWops; the string and GrowingString belong to png_bytes.
  SDL_FreeRW(stream);
  return 0;
}

}  // namespace

bool png_bytes(std::span<const uint8_t> rgb, int width, int height, std::string& png, std::string& reason) {
  // 3 bytes per pixel, rows packed: a 2 x 2 picture needs exactly 12 bytes.
  if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
    reason = cp850("taille de l'image incohérente");
    return false;
  }
  // The surface borrows the caller's bytes, with a pitch of width * 3 and so no row padding; it is
  // only read.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgb.data()), width, height, 24,
                                                            width * 3, SDL_PIXELFORMAT_RGB24);
  SDL_RWops* stream = surface ? SDL_AllocRW() : nullptr;
  if (!surface || !stream) {
    if (surface) SDL_FreeSurface(surface);
    reason = cp850("mémoire insuffisante");
    return false;
  }
  png.clear();
  GrowingString target{&png};
  stream->size = stream_size;
  stream->seek = stream_seek;
  stream->read = stream_read;
  stream->write = stream_write;
  stream->close = stream_close;
  stream->type = SDL_RWOPS_UNKNOWN;
  stream->hidden.unknown.data1 = &target;
  // The 1 tells SDL_image to close the stream when done, through stream_close.
  const int result = IMG_SavePNG_RW(surface, stream, 1);
  SDL_FreeSurface(surface);
  if (result != 0) {
    reason = cp850("codage PNG impossible : ") + SDL_GetError();
    return false;
  }
  return true;
}
