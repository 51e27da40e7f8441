// One whole preview: the dialogue, 115,200 pixels read from an in-memory picture and drawn through the pen,
// and the wait for a key.
#include <benchmark/benchmark.h>

#include <string>

#include "console/scripted_keys.h"
#include "files/memory_host.h"
#include "platform/offscreen_display.h"
#include "preview/preview.h"

namespace {

void BM_PreviewPicture(benchmark::State& state) {
  Session session;
  OffscreenDisplay display;
  ScriptedKeys keys;
  MemoryHostFileSystem host;
  session.console.display = &display;
  session.keyboard.source = &keys;
  session.files.host = &host;
  host.set_current_directory("/work");
  std::string picture(54, 'h');
  for (int i = 0; i < 400 * 288 * 3; ++i) picture += static_cast<char>((i * 37) % 256);
  host.add_file("/work/PIC.BMP", picture);
  set_graphics_screen(session.console);
  for (auto _ : state) {
    keys.type("pic.bmp\n ");
    preview_picture(session);
    session.keyboard.key_queue.clear();
    benchmark::DoNotOptimize(session.console.surface.pixels.data());
  }
  state.counters["pixels"] = 400 * 288;
}
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
