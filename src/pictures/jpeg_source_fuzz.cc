// Fuzz target (libFuzzer) for reading a JPEG source: any bytes are refused or decoded to rows that can all be
// read, through every step (the headers, the EXIF orientation, the colour profile, CMYK, the codec's scaling).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/jpeg_source.h"

// A header may ask for any size; a request above 64 MiB gives null (the reader's refusal), so that the fuzzer
// spends its time on headers and data rather than on clearing buffers.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ReadAt read = [data, size](uint8_t* area, size_t wanted, size_t offset) {
    if (offset >= size) return size_t{0};
    const size_t count = std::min(wanted, size - offset);
    std::memcpy(area, data + offset, count);
    return count;
  };
  // Decoded at an eighth of its size where the codec can, as a large photo is.
  const SourceWork read_every_row{[](const SourcePixels& source) {
                                    if (source.width <= 0 || source.height <= 0) std::abort();
                                    if (source.pixels == nullptr) std::abort();
                                    if (source.row_bytes < static_cast<size_t>(source.width) * 3) std::abort();
                                    std::vector<float> light(static_cast<size_t>(source.width) * 3);
                                    unsigned sum = 0;
                                    for (int row = 0; row < source.height; ++row) {
                                      const uint8_t* line = source.pixels + static_cast<size_t>(row) * source.row_bytes;
                                      if (source.light_of) source.light_of(line, source.width, light.data());
                                      for (int at = 0; at < source.width * 3; ++at) sum += line[at];
                                    }
                                    // What is made does not matter here; the sum keeps the reads from being left out.
                                    static Picture made;
                                    made.pixels[0].red = static_cast<uint8_t>(sum);
                                    return made;
                                  },
                                  [](int, int) { return 8.0; }};
  static Picture picture;
  std::string reason;
  make_from_jpeg(read, size, read_every_row, picture, reason);
  return 0;
}
