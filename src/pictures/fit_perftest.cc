// Fitting a 4000 x 3000 photo-sized source in memory: resampling and each way of dithering.
#include <benchmark/benchmark.h>

#include "pictures/fit.h"

namespace {

// A 4000 x 3000 source with smooth gradients and some detail, so that no shortcut of flat areas applies.
// Its pixels are RGB bytes, as a JPEG decodes.
const SourcePixels& large_source() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> bytes(size_t{4000} * 3000 * 3);
    for (int y = 0; y < 3000; ++y) {
      for (int x = 0; x < 4000; ++x) {
        uint8_t* pixel = &bytes[(static_cast<size_t>(y) * 4000 + x) * 3];
        pixel[0] = static_cast<uint8_t>(x * 255 / 3999);
        pixel[1] = static_cast<uint8_t>(y * 255 / 2999);
        pixel[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
      }
    }
    return bytes;
  }();
  static const SourcePixels source{rgb.data(), 4000, 3000, 4000 * 3, false, nullptr, nullptr};
  return source;
}

void BM_FitLargeSource(benchmark::State& state) {
  const SourcePixels& source = large_source();
  const FitOptions options{FitShape::whole, static_cast<Dither>(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(fit_picture(source, options));
  state.SetItemsProcessed(state.iterations() * int64_t{4000} * 3000);
}
// The resampling shares its bands between threads: the process's CPU time counts them all.
BENCHMARK(BM_FitLargeSource)->Arg(static_cast<int>(Dither::diffusion))->Arg(static_cast<int>(Dither::ordered))
    ->Arg(static_cast<int>(Dither::none))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
  const SourcePixels& source = large_source();
  const FitPlacement placement = fit_placement(source.width, source.height, {});
  for (auto _ : state) benchmark::DoNotOptimize(resample_source(source, placement));
}
BENCHMARK(BM_Resample)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Diffuse(benchmark::State& state) {
  LinearArea area;
  for (size_t i = 0; i < area.components.size(); ++i) area.components[i] = static_cast<float>(i * 37 % 1000) / 1000.0f;
  for (auto _ : state) benchmark::DoNotOptimize(dither_area(area, Dither::diffusion));
}
BENCHMARK(BM_Diffuse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
