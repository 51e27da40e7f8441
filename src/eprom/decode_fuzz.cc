// Fuzz target (libFuzzer) for decode: any image of IMAGE_BYTES bytes decodes to two pictures of two levels whose
// image differs from it exactly where the frame does not conform.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eprom/address_map.h"
#include "eprom/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Short inputs are repeated to the image's size, so that the fuzzer's small cases reach every byte.
  if (size == 0) return 0;
  static ImageBytes image(IMAGE_BYTES);
  for (size_t at = 0; at < image.size(); at += size) std::memcpy(&image[at], data, std::min(size, image.size() - at));
  Picture picture_1, picture_2;
  decode_image(ConstImageSpan(image), picture_1, picture_2);
  for (const Picture* picture : {&picture_1, &picture_2}) {
    for (const Rgb& pixel : picture->pixels) {
      for (uint8_t component : {pixel.red, pixel.green, pixel.blue}) {
        if (component != 0 && component != 255) std::abort();
      }
    }
  }
  const ImageBytes expected = build_image(picture_1, picture_2);
  const ImageComparison comparison = compare_images(ConstImageSpan(expected), ConstImageSpan(image), 100);
  // The pictures of a conforming image build it again; every difference is named by the layout.
  for (const ByteDifference& difference : comparison.first_differences) {
    if (difference.expected == difference.found) std::abort();
    const int32_t frame_offset = source_address(difference.eprom_offset);
    if (role_of_frame_byte(frame_offset).line < 1) std::abort();
  }
  Picture again_1, again_2;
  decode_image(ConstImageSpan(expected), again_1, again_2);
  if (!(again_1.pixels == picture_1.pixels && again_2.pixels == picture_2.pixels)) std::abort();
  return 0;
}
