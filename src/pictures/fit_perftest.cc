// Fitting a 4000 x 3000 photo-sized source in memory: resampling and each way of dithering; and decoding it as a
// JPEG, at full size and at the size the codec's scaling allows.
#include <benchmark/benchmark.h>

// The library's header needs FILE and size_t declared before it.
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

#include "pictures/fit.h"
#include "pictures/jpeg_source.h"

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
BENCHMARK(BM_FitLargeSource)->DenseRange(0, static_cast<int>(std::size(DITHER_NAMES)) - 1)->MeasureProcessCPUTime()
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// The large source as a JPEG file in memory (quality 90, chroma halved both ways, as cameras store photos).
const std::vector<uint8_t>& large_jpeg() {
  static const std::vector<uint8_t> file = [] {
    const SourcePixels& source = large_source();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(source.width);
    info.image_height = static_cast<JDIMENSION>(source.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(source.pixels + info.next_scanline * source.row_bytes);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + length);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
  }();
  return file;
}

// A 4000 x 3000 JPEG decoded and fitted: at the size the codec's scaling allows (argument 1), or at full size
// (argument 0), to weigh what the scaling saves.
void BM_FitJpeg(benchmark::State& state) {
  const std::vector<uint8_t>& file = large_jpeg();
  const ReadAt read = [&file](uint8_t* area, size_t size, size_t offset) {
    if (offset >= file.size()) return size_t{0};
    const size_t count = std::min(size, file.size() - offset);
    std::memcpy(area, file.data() + offset, count);
    return count;
  };
  const FitOptions options;
  const bool scaled = state.range(0) != 0;
  const SourceWork work{[&options](const SourcePixels& source) { return fit_picture(source, options); },
                        [&](int width, int height) { return scaled ? source_reduction(width, height, options) : 1.0; }};
  for (auto _ : state) {
    Picture picture;
    std::string reason;
    if (!make_from_jpeg(read, file.size(), work, picture, reason)) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_FitJpeg)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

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
