// Fuzz target (libFuzzer) for reading a PNG source of any size: any bytes are decoded to rows that can all be
// read, or left to the other readers; a source's rows are each read whole, as fitting reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pictures/picture_files.h"

// A header may ask for any size; a request above 64 MiB gives null (the decoder's refusal), so that the fuzzer
// spends its time on headers and rows rather than on clearing buffers.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

// The pixel count that the header of a PNG declares (0 when it declares none).
uint64_t declared_pixels(const uint8_t* data, size_t size) {
  if (size < 24) return 0;
  auto big_endian = [data](size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
  };
  return uint64_t{big_endian(16)} * big_endian(20);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Headers that declare more than a million pixels only make a run longer (clearing and reading the rows of a
  // picture a small input cannot fill): the reader's refusal of sizes beyond its limits is tested elsewhere.
  if (declared_pixels(data, size) > (uint64_t{1} << 20)) return 0;
  const SourceWork read_every_row{[](const SourcePixels& source) {
    if (source.width <= 0 || source.height <= 0 || source.pixels == nullptr) std::abort();
    const size_t pixel_bytes = source.has_alpha ? 4 : 3;
    if (source.row_bytes < static_cast<size_t>(source.width) * pixel_bytes) std::abort();
    source.wait_for_rows(source.height);
    unsigned sum = 0;
    for (int row = 0; row < source.height; ++row) {
      const uint8_t* line = source.pixels + static_cast<size_t>(row) * source.row_bytes;
      for (size_t at = 0; at < static_cast<size_t>(source.width) * pixel_bytes; ++at) sum += line[at];
    }
    // What is made does not matter here; the sum keeps the reads from being left out.
    static Picture made;
    made.pixels[0].red = static_cast<uint8_t>(sum);
    return made;
  }};
  static Picture picture;
  source_png_from_bytes(std::span(data, size), read_every_row, picture);
  return 0;
}
