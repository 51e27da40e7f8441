// Fuzz target (libFuzzer) for decode's frame check: the input is a list of byte patches laid over a conforming
// image held in memory, so that every run checks a realistic image in a fraction of a millisecond. The image the
// frame should be differs from the patched one in at most two bytes per patch (the patched byte, and its pixel's
// byte in the second picture block), and every difference is named by the layout. (That the image it gives
// conforms is the unit tests' business: checking it here took half of every run.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eprom/address_map.h"
#include "eprom/image.h"

namespace {

// Two pictures of every colour, so that all six colour bits vary across the frame.
const ImageBytes& base_image() {
  static const ImageBytes image = [] {
    Picture picture_1, picture_2;
    uint32_t x = 1;
    for (Picture* picture : {&picture_1, &picture_2}) {
      for (Rgb& pixel : picture->pixels) {
        x = x * 1664525u + 1013904223u;
        pixel = {static_cast<uint8_t>(x >> 31 ? 255 : 0), static_cast<uint8_t>(x >> 30 & 1 ? 255 : 0),
                 static_cast<uint8_t>(x >> 29 & 1 ? 255 : 0)};
      }
    }
    return build_image(picture_1, picture_2);
  }();
  return image;
}

// Each patch is four bytes: a 19-bit EPROM offset in the first three, the byte to put there in the fourth.
constexpr size_t PATCH_BYTES = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ImageBytes image(IMAGE_BYTES);
  std::memcpy(image.data(), base_image().data(), IMAGE_BYTES);
  const size_t patches = size / PATCH_BYTES;
  for (size_t k = 0; k < patches; ++k) {
    const uint8_t* patch = data + k * PATCH_BYTES;
    const uint32_t offset = (uint32_t{patch[0]} | uint32_t{patch[1]} << 8 | uint32_t{patch[2]} << 16) % IMAGE_BYTES;
    image[offset] = patch[3];
  }
  const ImageBytes expected = conforming_image(ConstImageSpan(image));
  const ImageComparison comparison = compare_images(ConstImageSpan(expected), ConstImageSpan(image), 100);
  if (static_cast<size_t>(comparison.different_bytes) > 2 * patches) std::abort();
  for (const ByteDifference& difference : comparison.first_differences) {
    if (difference.expected == difference.found) std::abort();
    if (role_of_frame_byte(source_address(difference.eprom_offset)).line < 1) std::abort();
  }
  return 0;
}
