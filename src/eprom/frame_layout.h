// Pass 1: the frame of 625 lines (interval, blank and picture lines) followed by FILL_BYTE up to IMAGE_BYTES,
// produced one byte at a time at byte_counter of inter.bin. The same layout fills and checks frames in memory
// for the commands.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "eprom/build_state.h"

struct Session;

/// Where the layout sends its bytes and how it gets its picture lines. write_intermediate_image connects it to
/// inter.bin and the two pictures; the commands connect it to a frame in memory; a test can connect it to
/// anything.
struct FrameTarget {
  /// Produces one byte at byte_counter and advances byte_counter.
  std::function<void(uint8_t)> emit_frame_byte;
  /// Sets the reading back to the first row of both pictures, before each block of picture lines.
  std::function<void()> start_picture_block;
  /// Fills line_pixels with the next line of both pictures.
  std::function<void()> pack_picture_line;
  /// When set, produces a run of `count` equal bytes at once (and advances byte_counter by `count`) instead of
  /// `count` calls of emit_frame_byte.
  std::function<void(uint8_t byte, int32_t count)> emit_run = nullptr;
  /// When set, produces the picture bytes of a line at once (and advances byte_counter past them) instead of
  /// one call of emit_frame_byte for each.
  std::function<void(std::span<const uint8_t, PICTURE_WIDTH> line_pixels)> emit_line_pixels = nullptr;
};

/// The next of the 68 run values; the cursor only moves forward.
int32_t next_run_value(BuildState& state);

/// Produces one interval run table, taking values until `end_value`, which is consumed and not written.
void write_interval_runs(BuildState& state, const FrameTarget& target, int32_t end_value);

/// Produces 36 SYNC_BYTE and 476 BLANK_BYTE.
void write_blank_line(const FrameTarget& target);

/// Packs the next picture line, then produces 36 SYNC_BYTE, 64 BLANK_BYTE, the 400 line_pixels, 12 BLANK_BYTE.
void write_picture_line(BuildState& state, const FrameTarget& target);

/// Produces the whole image from byte_counter 1 through IMAGE_BYTES, run values from the first: the frame,
/// then FILL_BYTE.
void lay_out_frame(BuildState& state, const FrameTarget& target);

// Pass 1 on the files (frame_layout_files.cc).

/// Writes `byte` at position byte_counter of file 3 (inter.bin), then shows the progress, which advances
/// byte_counter. A failing write ends the program.
void emit_frame_byte(Session& session, BuildState& state, uint8_t byte);

/// Pass 1: with pictures open as files 1 and 2 and inter.bin as file 3, writes the image's 524,288 bytes to
/// inter.bin, leaves byte_counter at 524,289 and closes all files. File errors end the program.
void write_intermediate_image(Session& session, BuildState& state);
