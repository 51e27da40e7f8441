/*
 * Takes apart one typed answer line. parse_text_answer reads either a double-quoted text or the
 * text up to a comma. parse_number_answer reads an '&' radix number or a decimal number, then an
 * optional type character. Both refuse a line with anything but spaces after the answer. Numbers
 * are read as double and rounded to float only at the end, so the type-character range checks see
 * the unrounded value.
 */
#include "console/answers.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <limits>

#include "console/error_numbers.h"

namespace {

// Leading blanks leave out the carriage return, which only is_number_blank skips inside a number.
bool is_leading_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
bool is_number_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

size_t skip_leading_blanks(std::string_view line, size_t at) {
  while (at < line.size() && is_leading_blank(line[at])) ++at;
  return at;
}

// Only the space counts here, so a tab or carriage return left after the answer refuses the line.
bool only_blanks_from(std::string_view line, size_t at) {
  for (; at < line.size(); ++at) {
    if (line[at] != ' ') return false;
  }
  return true;
}

int hex_value(char ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

NumberAnswer refuse(int error_number = 0) { return NumberAnswer{false, 0, error_number}; }

// "&H" / "&O" / "&" numbers: 16-bit values are signed 16-bit, wider ones signed 32-bit.
bool read_radix_number(std::string_view line, size_t& at, double& value, int& error_number) {
  ++at;  // '&'
  // A bare '&' and '&O' both read octal, and '&' with no digit gives 0. In octal, 8 and 9 end the
  // number because their value is not below the radix.
  int radix = 8;
  if (at < line.size() && (line[at] == 'H' || line[at] == 'h')) {
    radix = 16;
    ++at;
  } else if (at < line.size() && (line[at] == 'O' || line[at] == 'o')) {
    ++at;
  }
  uint64_t n = 0;
  for (; at < line.size(); ++at) {
    int digit = hex_value(line[at]);
    if (digit < 0 || digit >= radix) break;
    n = n * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // Checked after every digit, so n never grows past 32 bits. For example, '&HFFFFFFFFF' is
    // refused with overflow at its ninth digit.
    if (n > 0xFFFFFFFFull) {
      error_number = ERROR_OVERFLOW;
      return false;
    }
  }
  // For example, '&HFFFF' gives -1 as 16 bits, '&H10000' gives 65536, and '&HFFFFFFFF' gives -1
  // again as 32 bits.
  if (n <= 0xFFFF) {
    value = static_cast<int16_t>(static_cast<uint16_t>(n));
  } else {
    value = static_cast<int32_t>(static_cast<uint32_t>(n));
  }
  return true;
}

// Decimal numbers: sign, digits, point, exponent by E or D, blanks anywhere between their characters.
bool read_decimal_number(std::string_view line, size_t& at, double& value, int& error_number) {
  std::string text;
  auto skip = [&] {
    while (at < line.size() && is_number_blank(line[at])) ++at;
  };
  // At most one sign, taken only as the first character; blanks between the sign and the digits
  // are skipped.
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) text += line[at++];
  skip();
  bool any_digit = false;
  bool point = false;
  // Blanks are dropped, so '1 2' reads 12. A second point ends the number and is left for the
  // trailing check, which refuses it.
  while (at < line.size()) {
    char ch = line[at];
    if (is_digit(ch)) {
      text += ch;
      any_digit = true;
    } else if (ch == '.' && !point) {
      text += ch;
      point = true;
    } else if (!is_number_blank(ch)) {
      break;
    }
    ++at;
  }
  // Returning false without an error number makes the caller refuse with error 0. A sign or a
  // point alone gets past here and gives 0 below.
  if (!any_digit && !point && text.empty()) return false;  // nothing numeric here
  if (any_digit && at < line.size() && (line[at] == 'E' || line[at] == 'e' || line[at] == 'D' || line[at] == 'd')) {
    ++at;
    skip();
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
    // The clamp keeps the long from overflowing on a long run of digits; 1e100000 still overflows
    // the double.
    long exponent = 0;  // held below a bound that already overflows any double
    while (at < line.size() && (is_digit(line[at]) || is_number_blank(line[at]))) {
      if (is_digit(line[at])) exponent = std::min(exponent * 10 + (line[at] - '0'), 100000L);
      ++at;
    }
    // An 'E' with no digits after it adds 'e0', so '1E' reads 1.
    text += (negative ? "e-" : "e") + std::to_string(exponent);
  }
  if (!any_digit) {
    value = 0;
    return true;
  }
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  // Only overflow is an error; an underflow gives a tiny or zero value and is accepted.
  if (errno == ERANGE && std::isinf(value)) {
    error_number = ERROR_OVERFLOW;
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> parse_text_answer(std::string_view line) {
  size_t at = skip_leading_blanks(line, 0);
  std::string answer;
  if (at < line.size() && line[at] == '"') {
    // An unclosed quote takes the rest of the line as typed, commas and trailing spaces included,
    // with no trailing check.
    size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return std::string(line.substr(at + 1));
    answer = line.substr(at + 1, close - at - 1);
    at = close + 1;
  } else {
    // The text stops at a comma, but at is left on that comma, so any comma outside quotes makes
    // the trailing check refuse the line.
    size_t end = line.find(',', at);
    if (end == std::string_view::npos) end = line.size();
    answer = line.substr(at, end - at);
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    at = end;
  }
  if (!only_blanks_from(line, at)) return std::nullopt;
  return answer;
}

NumberAnswer parse_number_answer(std::string_view line) {
  size_t at = skip_leading_blanks(line, 0);
  // A line of blanks is accepted as 0; past this check, line[at] is in range.
  if (only_blanks_from(line, at)) return NumberAnswer{true, 0, 0};
  double value = 0;
  int error_number = 0;
  bool read = line[at] == '&' ? read_radix_number(line, at, value, error_number)
                              : read_decimal_number(line, at, value, error_number);
  if (!read) return refuse(error_number);
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size()) {
    char type = line[at];
    bool whole = value == std::floor(value);
    // '%' needs a whole value in the signed 16-bit range and '&' one in the signed 32-bit range,
    // else the answer is refused as a type mismatch. '!' and '#' take any value, and any other
    // character is left for the trailing check.
    if (type == '!' || type == '#') {
      ++at;
    } else if (type == '%') {
      if (!whole || value < -32768 || value > 32767) return refuse(ERROR_TYPE_MISMATCH);
      ++at;
    } else if (type == '&') {
      if (!whole || value < -2147483648.0 || value > 2147483647.0) return refuse(ERROR_TYPE_MISMATCH);
      ++at;
    }
  }
  // For example, in '3!!' the second '!' is left over, so the line is refused with error 0.
  if (!only_blanks_from(line, at)) return refuse();
  // Beyond the 32-bit range the value becomes infinite, as the rounding to 32 bits gives it.
  return NumberAnswer{true, static_cast<float>(value), 0};
}
