// A complete build of two pictures on the offscreen surface, against the floor that the file contract sets:
// the same system calls in a plain loop (524,288 one-byte pwrites, then 524,288 two-byte preads and one-byte
// writes). Both run side by side; the ratio of their times is printed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/build_sequence.h"
#include "eprom/permutation.h"
#include "console/fatal_report.h"
#include "console/scripted_keys.h"
#include "files/real_host.h"
#include "platform/offscreen_display.h"

namespace {
namespace fs = std::filesystem;

struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "korandel-build-perf-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
};

// A picture file: a header of `header_bytes`, then the pixel area of varied bytes.
void write_picture(const fs::path& path, size_t header_bytes, uint32_t seed) {
  std::string bytes(header_bytes + PICTURE_BYTES, 'h');
  uint32_t x = seed;
  for (size_t i = header_bytes; i < bytes.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_CompleteBuild(benchmark::State& state) {
  ScratchDirectory scratch;
  write_picture(scratch.path / "a.bmp", 54, 1);
  write_picture(scratch.path / "b.bmp", 138, 2);
  RealHostFileSystem host(scratch.path.string());
  for (auto _ : state) {
    OffscreenDisplay display;
    ScriptedKeys keys;
    keys.type("a.bmp\nb.bmp\nout.bin\n");
    Session session;
    session.files.host = &host;
    session.console.display = &display;
    session.keyboard.source = &keys;
    session.keyboard.nobody_at_keyboard = true;
    set_graphics_screen(session.console);
    const int status = run_until_end(session, [](Session& s) { run_build(s); });
    if (status != 0 || fs::file_size(scratch.path / "out.bin") != IMAGE_BYTES) {
      state.SkipWithError("the build did not complete");
      break;
    }
  }
}
BENCHMARK(BM_CompleteBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);

void BM_SystemCallFloor(benchmark::State& state) {
  ScratchDirectory scratch;
  const std::string inter = (scratch.path / "inter.bin").string();
  const std::string out = (scratch.path / "out.bin").string();
  for (auto _ : state) {
    int fd = ::open(inter.c_str(), O_RDWR | O_CREAT, 0644);
    for (int32_t offset = 0; offset < IMAGE_BYTES; ++offset) {
      const char byte = static_cast<char>(offset);
      benchmark::DoNotOptimize(::pwrite(fd, &byte, 1, offset));
    }
    ::close(fd);
    int in = ::open(inter.c_str(), O_RDWR);
    int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    benchmark::DoNotOptimize(::ftruncate(output, 0));
    for (int32_t offset = 0; offset < IMAGE_BYTES; ++offset) {
      char word[2];
      benchmark::DoNotOptimize(::pread(in, word, 2, source_address(offset)));
      benchmark::DoNotOptimize(::write(output, word, 1));
    }
    ::close(in);
    ::close(output);
    ::unlink(inter.c_str());
  }
}
BENCHMARK(BM_SystemCallFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);

// Keeps the median times of each benchmark, for the ratios.
struct RatioReporter : benchmark::ConsoleReporter {
  struct Times {
    double real, cpu;
  };
  std::map<std::string, Times> median_milliseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
        median_milliseconds[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The machine is shared: repetitions of the two run in turns, so that a busy spell weighs on both alike.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.median_milliseconds;
  if (times.count("BM_CompleteBuild") != 0 && times.count("BM_SystemCallFloor") != 0) {
    const auto build = times.at("BM_CompleteBuild"), floor = times.at("BM_SystemCallFloor");
    // CPU time (user and system) is the steadier figure when other work shares the machine.
    std::printf("median wall time: complete build %.1f ms, system-call floor %.1f ms, ratio %.3f\n", build.real,
                floor.real, build.real / floor.real);
    std::printf("median CPU time:  complete build %.1f ms, system-call floor %.1f ms, ratio %.3f\n", build.cpu,
                floor.cpu, build.cpu / floor.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
