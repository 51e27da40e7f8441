/*
 * Interprets draw-command strings one letter at a time. pen_draw walks the string with a
 * CommandReader and hands each upper-cased letter to run_command. run_command reads that letter's
 * numbers from the same reader and calls move_pen for every move. move_pen checks the target,
 * draws from the old point unless a blank move is pending, and stores the target in console.pen,
 * the only state kept between strings. A refusal throws at the place of pen_draw's caller, so the
 * commands before the bad one in the same string have already drawn and moved the pen.
 */
#include "console/pen.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "console/program_end.h"

namespace {

// Longer numbers are refused, except one of five digits that ends the string.
constexpr size_t MAX_DIGITS = 4;

// Reads `text` from index `at`; `where` is the place every refusal is reported at, that of
// pen_draw's caller.
struct CommandReader {
  std::string_view text;
  size_t at = 0;
  std::source_location where;

  bool at_end() const { return at >= text.size(); }
  // Does no bounds check, so every caller tests at_end() first.
  char peek() const { return text[at]; }
  [[noreturn]] void refuse() const { raise_fatal_error(ERROR_ILLEGAL_CALL, where); }

  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++at;
  }

  // Skips blanks itself, so M's test for a sign and the number read after it agree on where the
  // number starts.
  bool next_is_sign() {
    skip_blanks();
    return !at_end() && (peek() == '+' || peek() == '-');
  }

  // A decimal number with an optional sign, or nothing when none stands here; a sign without digits is refused.
  std::optional<int32_t> number() {
    skip_blanks();
    const size_t start = at;
    int32_t sign = 1;
    if (!at_end() && (peek() == '+' || peek() == '-')) {
      if (peek() == '-') sign = -1;
      ++at;
    }
    const size_t first_digit = at;
    int32_t value = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      // Runs before each digit is taken, so after five digits a sixth is refused and value never
      // passes 99999. For "L123456" the sixth digit throws; "L0007" counts four digits and gives
      // 7.
      if (at - first_digit > MAX_DIGITS) refuse();
      value = value * 10 + (peek() - '0');
      ++at;
    }
    const size_t digits = at - first_digit;
    if (digits == 0) {
      // A sign was taken but no digit followed, as in "L+" or "M+ 5,5", since no blank may stand
      // between sign and digits. With no sign, a letter or the end yields nothing instead.
      if (at != start) refuse();
      return std::nullopt;
    }
    // Five digits pass only with nothing after them, not even a blank: "L12345" is read, while
    // "L12345R1" and "L12345 " are refused.
    if (digits > MAX_DIGITS && !at_end()) refuse();
    return sign * value;
  }

  int32_t required_number() {
    std::optional<int32_t> n = number();
    if (!n) refuse();
    return *n;
  }
};

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool on_surface(int32_t x, int32_t y) { return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT; }

// Every pixel of the segment, both end points included; pixels off the surface are skipped.
void draw_segment(Surface& surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  // The error term handles all eight directions. dy is kept negative so one error value decides
  // both steps, and a diagonal step takes both. For (50,60) to (53,60): dx is 3, dy is 0 and error
  // is 3; twice is 6 on each pass, which steps x but never y, so pixels 50, 51, 52 and 53 are set.
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
  int32_t error = dx + dy;
  for (;;) {
    // Points off the surface are still walked, so a line entering from outside is drawn where it
    // crosses.
    if (on_surface(x0, y0)) set_pixel(surface, x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    const int32_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (twice <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

bool fits_position(int32_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}

void move_pen(Console& console, const CommandReader& reader, int32_t x, int32_t y) {
  // The pen's point is 16 bits wide: a target it cannot hold is refused rather than wrapped.
  if (!fits_position(x) || !fits_position(y)) reader.refuse();
  PenState& pen = console.pen;
  // A pending blank skips the drawing, and this move uses the blank up whether it drew or not.
  if (!pen.blank_pending) draw_segment(console.surface, pen.x, pen.y, x, y, pen.colour);
  pen.x = static_cast<int16_t>(x);
  pen.y = static_cast<int16_t>(y);
  pen.blank_pending = false;
}

void run_command(Console& console, CommandReader& reader, char letter) {
  PenState& pen = console.pen;
  switch (letter) {
    case 'B':
      pen.blank_pending = true;
      return;
    case 'C': {
      const int32_t n = reader.required_number();
      if (n < 0 || n > 255) reader.refuse();
      // Any value from 0 to 255 is accepted, and anything above 15 draws in 15, so C16 and C255
      // both give colour 15.
      pen.colour = static_cast<uint8_t>(n > 15 ? 15 : n);
      return;
    }
    // A missing count means 1, and a negative count reverses the direction, so L-3 moves 3 to the
    // right. The sum is formed in int32 and checked by move_pen, so R99999 is refused instead of
    // wrapping.
    case 'L': return move_pen(console, reader, pen.x - reader.number().value_or(1), pen.y);
    case 'R': return move_pen(console, reader, pen.x + reader.number().value_or(1), pen.y);
    case 'U': return move_pen(console, reader, pen.x, pen.y - reader.number().value_or(1));
    case 'D': return move_pen(console, reader, pen.x, pen.y + reader.number().value_or(1));
    case 'M': {
      // Only a sign before x makes the move relative: M5,-7 goes to (5,-7), while M-5,-7 moves by
      // (-5,-7).
      const bool relative = reader.next_is_sign();
      const int32_t x = reader.required_number();
      reader.skip_blanks();
      if (reader.at_end() || reader.peek() != ',') reader.refuse();
      ++reader.at;
      const int32_t y = reader.required_number();
      if (relative) return move_pen(console, reader, pen.x + x, pen.y + y);
      return move_pen(console, reader, x, y);
    }
    default:
      reader.refuse();
  }
}

}  // namespace

void pen_reset(Console& console) { console.pen = PenState{PEN_HOME_X, PEN_HOME_Y, PEN_HOME_COLOUR, false}; }

void pen_draw(Console& console, std::string_view commands, std::source_location where) {
  CommandReader reader{commands, 0, where};
  // Refused even for an empty string while graphics are off.
  if (!console.graphics_on) reader.refuse();
  // A B left at the end of the previous string is dropped here, so it never carries over.
  console.pen.blank_pending = false;
  for (;;) {
    reader.skip_blanks();
    if (reader.at_end()) break;
    const char letter = to_upper(reader.peek());
    ++reader.at;
    run_command(console, reader, letter);
  }
  // The whole string counts as one console operation toward the next display refresh.
  console_activity(console);
}
