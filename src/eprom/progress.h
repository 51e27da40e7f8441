// Build progress: "( q %)" on row 7 behind "conversion " after every byte of both passes.
#pragma once

#include <cstdint>

#include "eprom/build_state.h"
#include "console/text_console.h"

/// The whole percentage of a complete build that byte number `byte_counter` stands for, rounded down.
constexpr int64_t progress_percent(int32_t byte_counter) {
  return static_cast<int64_t>(byte_counter) * 100 / PROGRESS_TOTAL;
}

/// Prints "(", the number form of the percentage of byte_counter and "%)" at row 7, column 12, ending the line,
/// then advances byte_counter.
void show_progress(Console& console, BuildState& state);
