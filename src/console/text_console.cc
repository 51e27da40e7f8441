/*
 * Console operations on the shared surface: switching the graphics screen on and off, clearing,
 * placing the cursor, writing text with wrapping and scrolling, and printing numbers in the
 * program's number form. set_graphics_screen and clear_screen both clear the surface, put the
 * cursor at row 1, column 1 and reset the pen. Text output and clearing count as activity. Every
 * 2048 counted operations the display, when one is attached, is asked to refresh.
 */
#include "console/text_console.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/pen.h"
#include "console/program_end.h"

namespace {

// How many console operations may pass before the display is given a chance to refresh.
constexpr uint32_t ACTIVITY_BETWEEN_REFRESHES = 2048;

// The digits of a whole number, for the common case of the progress percentage.
bool whole_number_digits(double value, char* out, size_t& length) {
  // Refuses negatives, NaN (every comparison with it is false), values of 1e15 or more, and
  // fractions. What passes has at most 15 digits and is written with no terminating zero: 42 gives
  // "42", length 2.
  if (!(value >= 0 && value < 1e15) || value != std::floor(value)) return false;
  auto n = static_cast<uint64_t>(value);
  char reversed[20];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  length = count;
  return true;
}

// The significant digits of |value| rounded half up to 16, trailing zeros dropped, and the place of the decimal
// point after the k-th of them.
void significant_digits(double magnitude, std::string& digits, int& k) {
  char exact[80];
  // 40 digits after the first settle every tie of the 17th digit but the rarest.
  std::snprintf(exact, sizeof exact, "%.40e", magnitude);
  std::string all;
  const char* p = exact;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') all += *p;
  }
  int exponent = std::atoi(p + 1);
  // The 17th digit rounds the first 16 half up. A carry through all nines gives 1 followed by
  // zeros and raises the exponent by one.
  bool round_up = all[16] >= '5';
  all.resize(16);
  if (round_up) {
    int i = 15;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      all.insert(all.begin(), '1');
      all.pop_back();
      ++exponent;
    } else {
      ++all[static_cast<size_t>(i)];
    }
  }
  while (all.size() > 1 && all.back() == '0') all.pop_back();
  digits = all;
  // k counts the digits before the point: for 0.1 the digits are "1" and the exponent is -1, so k
  // is 0.
  k = exponent + 1;
}

}  // namespace

void console_activity(Console& console) {
  // The counter starts again from 0 after 2048 operations, even with no display attached.
  if (++console.activity >= ACTIVITY_BETWEEN_REFRESHES) {
    console.activity = 0;
    if (console.display) console.display->refresh();
  }
}

void beep(Console& console) {
  ++console.beeps;
  if (console.display) console.display->beep();
}

void set_graphics_screen(Console& console, std::source_location where) {
  // Fails before any state changes when there is no display or it cannot be opened.
  if (!console.display || !console.display->open(console.surface)) raise_fatal_error(ERROR_ILLEGAL_CALL, where);
  console.graphics_on = true;
  clear_surface(console.surface);
  console.cursor_row = 1;
  console.cursor_column = 1;
  pen_reset(console);
}

void clear_screen(Console& console) {
  clear_surface(console.surface);
  console.cursor_row = 1;
  console.cursor_column = 1;
  pen_reset(console);
  console_activity(console);
}

void move_cursor(Console& console, int row, int column, std::source_location where) {
  if (row < 1 || row > TEXT_ROWS || column < 1 || column > TEXT_COLUMNS) raise_fatal_error(ERROR_ILLEGAL_CALL, where);
  console.cursor_row = row;
  console.cursor_column = column;
}

void end_line(Console& console) {
  // Rows below SCROLL_BOTTOM_ROW are never scrolled. From that row on, rows 1 to it move up and
  // the cursor stays on it.
  if (console.cursor_row >= SCROLL_BOTTOM_ROW) {
    scroll_rows_up(console.surface, 1, SCROLL_BOTTOM_ROW);
    console.cursor_row = SCROLL_BOTTOM_ROW;
  } else {
    ++console.cursor_row;
  }
  console.cursor_column = 1;
}

void write_character(Console& console, uint8_t byte) {
  // Wrapping waits for the next character: after column 80 is written the cursor sits at column
  // 81, and the line ends only when more text comes.
  if (console.cursor_column > TEXT_COLUMNS) end_line(console);
  draw_character(console.surface, console.cursor_row, console.cursor_column, byte);
  ++console.cursor_column;
}

void print_text(Console& console, std::string_view text, bool end_line_after) {
  int columns_left = TEXT_COLUMNS + 1 - console.cursor_column;
  // Text that does not fit the rest of the line starts a new one, unless the cursor is already at
  // column 1. At column 75, 6 columns are left, so a 7-character text moves down first. Text
  // longer than a line still wraps character by character.
  if (console.cursor_column != 1 && static_cast<int>(text.size()) > columns_left) end_line(console);
  for (char ch : text) write_character(console, static_cast<uint8_t>(ch));
  if (end_line_after) end_line(console);
  console_activity(console);
}

std::string number_form(double value) {
  // A sign place that is blank unless the value is negative, and a blank after the number: 42
  // becomes " 42 " and -0.5 becomes "-.5 ".
  std::string form(1, value < 0 ? '-' : ' ');
  char whole[20];
  size_t length = 0;
  if (whole_number_digits(std::fabs(value), whole, length)) {
    form.append(whole, length);
  } else {
    std::string digits;
    int k = 0;
    significant_digits(std::fabs(value), digits, k);
    int n = static_cast<int>(digits.size());
    // More than 16 places between the point and the last digit: exponent form.
    bool exponent_form = k > 16 || (k <= 0 && n - k > 16);
    if (exponent_form) {
      form += digits[0];
      if (n > 1) form += "." + digits.substr(1);
      int e = k - 1;
      char tail[16];
      std::snprintf(tail, sizeof tail, "D%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
      form += tail;
    } else if (k >= n) {
      form += digits + std::string(static_cast<size_t>(k - n), '0');
    } else if (k > 0) {
      form += digits.substr(0, static_cast<size_t>(k)) + "." + digits.substr(static_cast<size_t>(k));
    } else {
      form += "." + std::string(static_cast<size_t>(-k), '0') + digits;
    }
  }
  form += ' ';
  return form;
}

void print_number(Console& console, double value) {
  // The progress shows a million of these: spare whole numbers the general form.
  char form[24];
  size_t length = 0;
  // Gives the same text as number_form for non-negative whole numbers without building a
  // std::string. At most 15 digits stand between the two blanks, well within form.
  if (value >= 0 && whole_number_digits(value, form + 1, length)) {
    form[0] = ' ';
    form[length + 1] = ' ';
    print_text(console, std::string_view(form, length + 2), false);
    return;
  }
  print_text(console, number_form(value), false);
}

void restore_start_up_mode(Console& console) {
  // pen_draw refuses every string while graphics_on stays false.
  if (console.display) console.display->close();
  console.graphics_on = false;
}
