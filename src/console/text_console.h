// The text console: the 80 x 30 grid of 8 x 16 cells on the surface, its cursor, printing, numbers and scrolling,
// and the switch into and out of the graphics screen.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "console/display.h"
#include "console/surface.h"

/// The last row that scrolls; row 30 never does.
constexpr int SCROLL_BOTTOM_ROW = 29;

/// The pen that draws command strings on the surface.
struct PenState {
  int16_t x = 320, y = 240;
  uint8_t colour = 15;
  bool blank_pending = false;
};

struct Console {
  Surface surface;
  /// The cell where the next character goes; column 81 means "pending": the row is full and the cursor
  /// moves down only when the next character comes or the line ends.
  int cursor_row = 1;
  int cursor_column = 1;
  bool graphics_on = false;
  PenState pen;
  Display* display = nullptr;
  /// Console operations since the display was last given a chance to refresh.
  uint32_t activity = 0;
  /// Beeps sounded (refused keystrokes), for whoever wants to know.
  uint64_t beeps = 0;
};

/// Switches to the 640 x 480, 16-colour screen, all black, cursor at row 1, column 1, pen reset.
/// Error 5 when the display cannot show it.
void set_graphics_screen(Console& console, std::source_location where = std::source_location::current());

/// Blanks all 30 rows, graphics included; cursor to row 1, column 1; pen reset.
void clear_screen(Console& console);

/// Puts the cursor at `row` (1 to 30), `column` (1 to 80); error 5 elsewhere.
void move_cursor(Console& console, int row, int column,
                 std::source_location where = std::source_location::current());

/// Prints `text` at the cursor: a text that does not fit on the rest of a row starts on the next one; then
/// ends the line when `end_line` is true.
void print_text(Console& console, std::string_view text, bool end_line);

/// Prints the number form of `value` as print_text does, without ending the line.
void print_number(Console& console, double value);

/// The number form: sign place (blank or "-"), the digits to 16 significant digits, one blank.
std::string number_form(double value);

/// Writes one character at the cursor, first ending the line when the cursor is pending in column 81.
void write_character(Console& console, uint8_t byte);

/// Moves the cursor to column 1 of the next row, scrolling rows 1 to 29 when it is on row 29 or 30.
void end_line(Console& console);

/// Returns the display to the mode it had at start (which clears it). Safe to call twice.
void restore_start_up_mode(Console& console);

/// Gives the display a chance to show the surface and collect window events; cheap, call it freely.
void console_activity(Console& console);

/// Sounds the beep.
void beep(Console& console);
