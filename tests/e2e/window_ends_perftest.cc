// Whole-process figures of the real program, too slow or too repetitive for the suite: how often an end by a
// closed window or by a report's key still draws an "X Error" line (100 runs each), how often the program wakes
// with nothing happening (window and terminal), and how much memory the window costs.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/held_display.h"
#include "e2e/run_program.h"
#include "e2e/tmux_terminal.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"

namespace {

// One value of a /proc status file ("VmRSS" in kB); 0 when it is not there.
long status_value(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return 0;
}

// The context switches of every thread of `pid` so far, voluntary or not.
long context_switches(pid_t pid) {
  long total = 0;
  std::error_code error;
  // Every thread: a library's own thread that wakes counts as much as the main one.
  for (const auto& thread : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string path = thread.path().string() + "/status";
    total += status_value(path, "voluntary_ctxt_switches") + status_value(path, "nonvoluntary_ctxt_switches");
  }
  return total;
}

// Closing the window from a terminal-started program, again and again: every "X Error" line is a fault.
void BM_CloseFromATerminalWithoutXErrors(benchmark::State& state) {
  VirtualScreen screen(800, 600);
  HeldDisplay held(screen.display);
  int runs = 0, runs_with_x_errors = 0, wrong_status = 0;
  for (auto _ : state) {
    TemporaryDirectory dir;
    Background program = start_korandel_on(screen, dir.path, ProgramOutput::terminal);
    const std::string window = wait_for_menu(screen, 30);
    if (window.empty() || request_window_close(screen, window) != "") {
      state.SkipWithError("no menu, or the close request failed");
      break;
    }
    if (program.wait(20) != 130) ++wrong_status;
    if (read_file(dir / "korandel.err").find("X Error") != std::string::npos) ++runs_with_x_errors;
    ++runs;
  }
  state.counters["runs"] = runs;
  state.counters["runs_with_x_errors"] = runs_with_x_errors;
  state.counters["runs_without_130"] = wrong_status;
}
BENCHMARK(BM_CloseFromATerminalWithoutXErrors)->Iterations(100)->Unit(benchmark::kMillisecond);

// A 24-bit BMP of 400 x 288 pixels in grey.
std::string picture_file() {
  std::string bmp(54 + 400 * 288 * 3, '\x40');
  bmp[0] = 'B';
  bmp[1] = 'M';
  return bmp;
}

// A fatal report in the window of a terminal-started program (the build's second pass cannot open inter.bin as
// its output: error 55), ended by its key, again and again: every "X Error" line is a fault.
void BM_ReportKeyFromATerminalWithoutXErrors(benchmark::State& state) {
  VirtualScreen screen(800, 600);
  HeldDisplay held(screen.display);
  int runs = 0, runs_with_x_errors = 0, wrong_status = 0;
  for (auto _ : state) {
    TemporaryDirectory dir;
    write_file(dir / "pic.bmp", picture_file());
    Background program = start_korandel_on(screen, dir.path, ProgramOutput::terminal);
    const std::string window = wait_for_menu(screen, 30);
    if (window.empty()) {
      state.SkipWithError("no menu");
      break;
    }
    type_keys(screen, window,
              "type 1 && xdotool key Return && xdotool type pic.bmp && xdotool key Return && xdotool type pic.bmp && "
              "xdotool key Return && xdotool type inter.bin && xdotool key Return");
    if (type_keys_until_ended(screen, window, "key space", program, 60) != 55) ++wrong_status;
    if (read_file(dir / "korandel.err").find("X Error") != std::string::npos) ++runs_with_x_errors;
    ++runs;
  }
  state.counters["runs"] = runs;
  state.counters["runs_with_x_errors"] = runs_with_x_errors;
  state.counters["runs_without_55"] = wrong_status;
}
BENCHMARK(BM_ReportKeyFromATerminalWithoutXErrors)->Iterations(100)->Unit(benchmark::kMillisecond);

// The wake-ups of every thread of `pid` over ten seconds, per second.
double wakeups_per_second(pid_t pid) {
  const long before = context_switches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(10));  // the measurement's own span, not a test's wait
  return static_cast<double>(context_switches(pid) - before) / 10;
}

long resident_kilobytes(pid_t pid) { return status_value("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }

// Ten seconds with nothing happening in the window, at the menu (range 0) or at the preview's wait for a key
// (range 1): the wake-ups of every thread, the resident memory, and the time from start to the menu.
void BM_IdleInTheWindow(benchmark::State& state) {
  VirtualScreen screen(800, 600);
  HeldDisplay held(screen.display);
  const bool preview = state.range(0) == 1;
  for (auto _ : state) {
    TemporaryDirectory dir;
    write_file(dir / "pic.bmp", picture_file());
    const auto started = std::chrono::steady_clock::now();
    Background program = start_korandel_on(screen, dir.path);
    const std::string window = wait_for_menu(screen, 30);
    const double to_menu = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (window.empty()) {
      state.SkipWithError("no menu");
      break;
    }
    if (preview) {
      type_keys(screen, window, "type 2 && xdotool key Return && xdotool type pic.bmp && xdotool key Return");
      std::this_thread::sleep_for(std::chrono::seconds(3));  // the picture is drawn well within this
    }
    state.counters["wakeups_per_second"] = wakeups_per_second(program.pid);
    state.counters["rss_kB"] = static_cast<double>(resident_kilobytes(program.pid));
    state.counters["seconds_to_menu"] = to_menu;
    kill(program.pid, SIGINT);
    program.wait(20);
  }
}
BENCHMARK(BM_IdleInTheWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The same at the menu in a terminal (tmux): korandel's wake-ups alone.
void BM_IdleInATerminal(benchmark::State& state) {
  for (auto _ : state) {
    TmuxTerminal terminal(80, 30);
    terminal.start_korandel();
    const pid_t pid = terminal.wait_for("votre choix")
                          ? std::atoi(read_file(terminal.directory / "korandel.pid").c_str())
                          : 0;
    if (pid <= 0) {
      state.SkipWithError("no menu");
      break;
    }
    state.counters["wakeups_per_second"] = wakeups_per_second(pid);
    state.counters["rss_kB"] = static_cast<double>(resident_kilobytes(pid));
    kill(pid, SIGTERM);
  }
}
BENCHMARK(BM_IdleInATerminal)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
