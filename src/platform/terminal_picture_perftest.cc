// The television view drawn for a terminal, each time a key changes it or the terminal is resized: one sixel
// image at a terminal's pixel size, or half blocks in 24-bit or 256 colours.
#include <benchmark/benchmark.h>

#include "eprom/tv_view.h"
#include "platform/terminal_picture.h"
#include "support/varied_picture.h"

namespace {

const std::vector<uint8_t>& view() {
  static const std::vector<uint8_t> rgb =
      tv_view_of_image(ConstImageSpan(build_image(varied_picture(1), varied_picture(2))), {.safe_areas = true});
  return rgb;
}

void render(benchmark::State& state, const PictureTerminal& terminal) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = render_picture(view(), TV_VIEW_WIDTH, TV_VIEW_HEIGHT, terminal);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}

void BM_SixelVt340At80x30(benchmark::State& state) {
  render(state, {.columns = 80, .rows = 30, .cell_width = 10, .cell_height = 20, .sixel = true});
}
BENCHMARK(BM_SixelVt340At80x30)->Unit(benchmark::kMillisecond);

void BM_Sixel256ColoursAt200x60(benchmark::State& state) {
  render(state,
         {.columns = 200, .rows = 60, .cell_width = 9, .cell_height = 18, .sixel = true, .colour_registers = 256});
}
BENCHMARK(BM_Sixel256ColoursAt200x60)->Unit(benchmark::kMillisecond);

void BM_HalfBlocks24BitAt80x30(benchmark::State& state) {
  render(state, {.columns = 80, .rows = 30, .true_colour = true});
}
BENCHMARK(BM_HalfBlocks24BitAt80x30)->Unit(benchmark::kMillisecond);

void BM_HalfBlocks256At200x60(benchmark::State& state) { render(state, {.columns = 200, .rows = 60}); }
BENCHMARK(BM_HalfBlocks256At200x60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
