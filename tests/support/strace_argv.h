// Running the program under strace, to watch its system calls or put faults into them.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

inline const std::string STRACE = "/usr/bin/strace";

/// strace and its `options`, ready for the program's own argv: a program built with the leak sanitizer cannot
/// look for leaks under a tracer, so it is told not to (a plain build ignores the variable).
inline std::vector<std::string> strace_argv(const std::vector<std::string>& options) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> argv = {STRACE, "-E",
                                   "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}
