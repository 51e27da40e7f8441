// The commands' work on one image in memory: build, verify (build and compare) and decode (unmap, unpack, build
// and compare).
#include <benchmark/benchmark.h>

#include "eprom/image.h"
#include "support/varied_picture.h"

namespace {

// Each iteration builds the same two pictures from scratch; DoNotOptimize keeps the returned image
// alive, so the time covers the whole frame layout and the address-line map.
void BM_Build(benchmark::State& state) {
  const Picture picture_1 = varied_picture(1), picture_2 = varied_picture(2);
  for (auto _ : state) benchmark::DoNotOptimize(build_image(picture_1, picture_2));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state) {
  const Picture picture_1 = varied_picture(1), picture_2 = varied_picture(2);
  ImageBytes found = build_image(picture_1, picture_2);
  // Flipping one bit of one byte makes compare_images examine that byte's 4096-byte stretch byte
  // by byte, while every other stretch passes its single memcmp.
  found[12345] ^= 1;
  for (auto _ : state) {
    const ImageBytes expected = build_image(picture_1, picture_2);
    benchmark::DoNotOptimize(compare_images(ConstImageSpan(expected), ConstImageSpan(found), 100));
  }
}
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  // The image is built once; each iteration decodes it, which resets both pictures, rebuilds from
  // them and compares, as decode does.
  const ImageBytes image = build_image(varied_picture(3), varied_picture(4));
  Picture picture_1, picture_2;
  for (auto _ : state) {
    decode_image(ConstImageSpan(image), picture_1, picture_2);
    const ImageBytes expected = build_image(picture_1, picture_2);
    benchmark::DoNotOptimize(compare_images(ConstImageSpan(expected), ConstImageSpan(image), 100));
  }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
