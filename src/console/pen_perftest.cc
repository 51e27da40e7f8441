// The preview's drawing: 288 rows of 400 one-pixel strings and the move to the next row, through the pen.
#include <benchmark/benchmark.h>

#include <string_view>

#include "console/pen.h"
#include "platform/offscreen_display.h"

namespace {

// Paints 288 rows of 400 pixels inside a frame, one pen_draw string per pixel.
void BM_PictureThroughThePen(benchmark::State& state) {
  Console console;
  OffscreenDisplay display;
  console.display = &display;
  set_graphics_screen(console);
  // Each string sets a colour and moves one left, lighting two pixels; (row + column) % 8 picks
  // it.
  const std::string_view colours[] = {"C0L1", "C4L1", "C2L1", "C14L1", "C1L1", "C5L1", "C3L1", "C15L1"};
  constexpr int ROWS = 288, COLUMNS = 400;
  for (auto _ : state) {
    pen_draw(console, "BM510,150");
    pen_draw(console, "C7L402D289R402U288L1");
    for (int row = 0; row < ROWS; ++row) {
      for (int column = 0; column < COLUMNS; ++column) pen_draw(console, colours[(row + column) % 8]);
      // A row ends 400 to the left at x 109; this moves back to 509, one row down.
      pen_draw(console, "BM+400,1");
    }
    benchmark::DoNotOptimize(console.surface.pixels.data());
  }
  state.counters["pixels"] = ROWS * COLUMNS;
}
BENCHMARK(BM_PictureThroughThePen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
