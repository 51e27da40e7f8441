// The progress of a complete build: 1,048,576 updates of "( q %)" on row 7.
#include <benchmark/benchmark.h>

#include "console/text_console.h"
#include "platform/offscreen_display.h"

namespace {

// Each iteration replays a whole build's progress display; moving back to row 7, column 12 redraws
// the same cells, and each line end only reaches row 8, so nothing scrolls.
void BM_ProgressUpdates(benchmark::State& state) {
  Console console;
  OffscreenDisplay display;
  console.display = &display;
  set_graphics_screen(console);
  constexpr int32_t UPDATES = 1048576;
  for (auto _ : state) {
    for (int32_t counter = 1; counter <= UPDATES; ++counter) {
      move_cursor(console, 7, 12);
      print_text(console, "(", false);
      // Integer division truncates: counter 524,288 shows 50, and 100 appears only on the last
      // update.
      print_number(console, static_cast<double>(static_cast<int64_t>(counter) * 100 / UPDATES));
      print_text(console, "%)", true);
    }
    benchmark::DoNotOptimize(console.surface.pixels.data());
  }
  state.counters["updates"] = UPDATES;
}
BENCHMARK(BM_ProgressUpdates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
