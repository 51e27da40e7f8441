/*
 * Lays out the EPROM image by producing runs in a fixed order: three interval run tables from
 * RUN_VALUES, blank lines, two picture blocks, then FILL_BYTE up to IMAGE_BYTES. Each run and each
 * picture line goes through the target's bulk callback when it is set, and byte by byte through
 * emit_frame_byte otherwise. BuildState carries run_cursor and byte_counter between the steps;
 * lay_out_frame resets both before the first one.
 */
#include "eprom/frame_layout.h"

namespace {

void emit_run(const FrameTarget& target, uint8_t byte, int32_t count) {
  // A zero or negative length produces nothing.
  if (count <= 0) return;
  if (target.emit_run) {
    target.emit_run(byte, count);
    return;
  }
  for (int32_t i = 0; i < count; ++i) target.emit_frame_byte(byte);
}

void write_blank_lines(const FrameTarget& target, int count) {
  for (int line = 0; line < count; ++line) write_blank_line(target);
}

void write_picture_block(BuildState& state, const FrameTarget& target) {
  target.start_picture_block();
  for (int32_t line = 0; line < PICTURE_BLOCK_LINES; ++line) write_picture_line(state, target);
}

}  // namespace

// at() throws std::out_of_range past the 68 values.
int32_t next_run_value(BuildState& state) { return RUN_VALUES.at(state.run_cursor++); }

void write_interval_runs(BuildState& state, const FrameTarget& target, int32_t end_value) {
  int32_t a = next_run_value(state);
  int32_t b = next_run_value(state);
  while (b != end_value) {
    emit_run(target, SYNC_BYTE, b - a);
    int32_t c = next_run_value(state);
    emit_run(target, BLANK_BYTE, c - b);
    a = c;
    b = next_run_value(state);
  }
}

void write_blank_line(const FrameTarget& target) {
  emit_run(target, SYNC_BYTE, LINE_SYNC_BYTES);
  emit_run(target, BLANK_BYTE, LINE_BYTES - LINE_SYNC_BYTES);
}

void write_picture_line(BuildState& state, const FrameTarget& target) {
  target.pack_picture_line();
  emit_run(target, SYNC_BYTE, LINE_SYNC_BYTES);
  emit_run(target, BLANK_BYTE, PICTURE_LEFT_BLANKS);
  if (target.emit_line_pixels) {
    target.emit_line_pixels(state.line_pixels);
  } else {
    for (uint8_t pixel : state.line_pixels) target.emit_frame_byte(pixel);
  }
  emit_run(target, BLANK_BYTE, PICTURE_RIGHT_BLANKS);
}

void lay_out_frame(BuildState& state, const FrameTarget& target) {
  state.byte_counter = 1;
  state.run_cursor = 0;
  write_interval_runs(state, target, RUNS_END_1);  // lines 1 to 5
  write_blank_lines(target, 14);                   // lines 6 to 19
  write_picture_block(state, target);              // lines 20 to 306
  write_blank_lines(target, 4);                    // lines 307 to 310
  write_interval_runs(state, target, RUNS_END_2);  // lines 311 to 318
  write_blank_lines(target, 13);                   // lines 319 to 331
  write_picture_block(state, target);              // lines 332 to 618
  write_blank_lines(target, 4);                    // lines 619 to 622
  write_interval_runs(state, target, RUNS_END_3);  // lines 623 to 625
  // The frame ends with byte_counter at 320,001, so this run is 524,289 − 320,001 = 204,288 fill
  // bytes; the count is only right if the target has advanced byte_counter for every byte.
  emit_run(target, FILL_BYTE, IMAGE_BYTES + 1 - state.byte_counter);
}
