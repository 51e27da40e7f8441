// Fuzz target (libFuzzer) for reading pictures: any bytes are a 400 x 288 picture or a refusal with its reason,
// and an accepted picture written as BMP reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "pictures/picture_files.h"

// A picture's header may ask SDL for any amount of memory; SDL takes a refused allocation as a refusal of the
// picture, which is what this target checks. A 400 x 288 picture needs well under 64 MiB at every step, and a
// larger one is refused whatever its content, so the sanitizer's allocator gives null above that: the fuzzer
// then spends its time on headers and pixels rather than on clearing surfaces a bad header asked for.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // SDL2_image's GIF reader frees memory it does not own on some malformed files; korandel survives that by
  // decoding in a child process (picture_files_test), so GIF is left out here and the other readers are fuzzed.
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return 0;
  // Kept from run to run: a reader that accepts a picture writes every pixel of it.
  static Picture picture, again;
  std::string reason;
  if (!picture_from_bytes(std::span(data, size), picture, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (picture.pixels.size() != static_cast<size_t>(PICTURE_WIDTH * PICTURE_HEIGHT)) std::abort();
  const std::string bmp = picture_bmp_bytes(picture);
  if (!picture_from_bytes(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()), again, reason)) {
    std::abort();
  }
  if (!(again.pixels == picture.pixels)) std::abort();
  return 0;
}
