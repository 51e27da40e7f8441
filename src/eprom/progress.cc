/*
 * Prints the build percentage for the current byte count at the progress spot, then counts the
 * byte.
 */
#include "eprom/progress.h"

void show_progress(Console& console, BuildState& state) {
  move_cursor(console, PROGRESS_ROW, PROGRESS_COLUMN);
  print_text(console, "(", false);
  print_number(console, static_cast<double>(progress_percent(state.byte_counter)));
  print_text(console, "%)", true);
  ++state.byte_counter;
}
