// Tests that need outside tools (Xvfb, xdotool, tmux, xterm, ImageMagick): skipped on a machine without them,
// but failed in CI (CI=true), where a missing tool must never pass for a green run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/child_process.h"

/// True when the environment variable CI is "true", as CI services set it.
inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

/// The tools among `paths` that are not installed, separated by ", "; empty when all are.
inline std::string missing_tools(std::initializer_list<const char*> paths) {
  std::string missing;
  for (const char* path : paths) {
    if (is_installed(path)) continue;
    if (!missing.empty()) missing += ", ";
    missing += path;
  }
  return missing;
}

/// Skips the current test when one of the tools (full paths) is missing; fails it instead in CI. Use it in a
/// test body or SetUp, before anything else.
#define KORANDEL_REQUIRE_TOOLS(...)                                                              \
  do {                                                                                           \
    const std::string korandel_missing_tools = missing_tools({__VA_ARGS__});                     \
    if (!korandel_missing_tools.empty()) {                                                       \
      if (running_in_ci()) FAIL() << "not installed, and CI=true: " << korandel_missing_tools;   \
      GTEST_SKIP() << "not installed: " << korandel_missing_tools;                               \
    }                                                                                            \
  } while (0)

/// The tools of the window tests.
#define KORANDEL_WINDOW_TOOLS "/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xwd", "/usr/bin/convert"
