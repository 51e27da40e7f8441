// The build's working state: the counters and the one picture line that both passes share, and the names
// typed in the dialogue. run_build owns one; a test makes a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "eprom/eprom.h"

/// The counters, the picture line and the names of one build, passed by reference to every step.
struct BuildState {
  /// The 1-based number of the byte being produced, over both passes; only show_progress advances it.
  int32_t byte_counter = 1;
  /// Position (from 1) of the next colour component of picture 1 (file 1); it moves backwards.
  int32_t read_position = 0;
  /// Length of file 2 minus length of file 1: picture 2 is read that far from read_position, so that each
  /// picture is read at the same distance from its own end.
  int32_t picture_2_shift = 0;
  /// The picture bytes of one line, left-most pixel first (element 0 is the left-most pixel).
  std::array<uint8_t, PICTURE_WIDTH> line_pixels{};
  /// Index in RUN_VALUES of the next value next_run_value gives.
  size_t run_cursor = 0;
  std::string picture_1_name;
  std::string picture_2_name;
  std::string output_name;
};
