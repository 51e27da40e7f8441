// How the program ends: every end unwinds to main as an exception, so that files are closed and the display
// restored on the way, and a test can watch an end happen without the process exiting.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "console/error_numbers.h"

/// Where a failing service was called: `segment` is the same for the whole program, `offset` tells the
/// call sites apart (it is derived from the caller's file and line).
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
};

constexpr uint16_t PLACE_SEGMENT = 0x1A2F;

/// The place of a call site.
constexpr ErrorPlace place_of(const std::source_location& where) {
  std::string_view file = where.file_name();
  size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;  // FNV-1a over "file:line"
  auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
  for (char ch : file) mix(static_cast<uint8_t>(ch));
  for (uint32_t line = where.line(); line != 0; line /= 10) mix(static_cast<uint8_t>('0' + line % 10));
  return ErrorPlace{PLACE_SEGMENT, static_cast<uint16_t>(hash ^ (hash >> 16))};
}

/// Thrown by a service that cannot do what it is asked; becomes the fatal error report.
struct FatalError {
  int error_number;
  ErrorPlace place;
};

/// Thrown when a break request (Ctrl+C, Ctrl+Break, a closed window) is acted on; becomes the break report.
struct BreakRequest {};

/// Thrown when the terminal of the keys has gone away (closed, its pane killed): the program ends as a hang-up
/// signal ends it, with no report, for there is nobody left to read one.
struct HangUp {};

/// Thrown once the program has ended (normally or after a report), files closed and display restored:
/// main returns `status`.
struct ProgramEnd {
  int status;
};

/// Exit status of the break report.
constexpr int BREAK_EXIT_STATUS = 130;

/// Exit status of a hang-up: that of a process ended by SIGHUP.
constexpr int HANG_UP_EXIT_STATUS = 129;

/// Ends the program with the fatal error report of `error_number`, placed at the caller.
[[noreturn]] inline void raise_fatal_error(int error_number,
                                           std::source_location where = std::source_location::current()) {
  throw FatalError{error_number, place_of(where)};
}
