// The television view of an image in memory: the address lines undone, then every visible line drawn.
#include <benchmark/benchmark.h>

#include "eprom/tv_view.h"
#include "support/varied_picture.h"

namespace {

// Times the whole path from an EPROM image: unmapping into a fresh frame buffer, allocating the
// view and drawing it with safe areas.
void BM_TvViewOfImage(benchmark::State& state) {
  const ImageBytes image = build_image(varied_picture(1), varied_picture(2));
  for (auto _ : state) benchmark::DoNotOptimize(tv_view_of_image(ConstImageSpan(image), {.safe_areas = true}));
}
BENCHMARK(BM_TvViewOfImage)->Unit(benchmark::kMillisecond);

// Unmaps once, outside the loop, and reuses one view buffer, so each iteration times only the
// drawing; DoNotOptimize on the buffer keeps its writes.
void BM_DrawTvView(benchmark::State& state) {
  const ImageBytes image = build_image(varied_picture(1), varied_picture(2));
  ImageBytes frame(IMAGE_BYTES);
  unmap_address_lines(ConstImageSpan(image), ImageSpan(frame));
  std::vector<uint8_t> rgb(TV_VIEW_BYTES);
  for (auto _ : state) {
    draw_tv_view(ConstImageSpan(frame), {.picture = 2}, std::span<uint8_t, TV_VIEW_BYTES>(rgb));
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_DrawTvView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
