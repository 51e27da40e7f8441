// How a typed line is taken apart as a text answer or a number answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The text answer in `line`: leading blanks skipped, then either a double-quoted text or the text up to a
/// comma with its trailing blanks removed; nothing but blanks may follow. Empty when the line is refused.
std::optional<std::string> parse_text_answer(std::string_view line);

struct NumberAnswer {
  bool accepted = false;
  float value = 0;
  /// For a refusal: 0, or the error whose text is shown with it (overflow 6, type mismatch 13).
  int error_number = 0;
};

/// The number answer in `line`: decimal (blanks inside ignored), "&H" hexadecimal or "&O"/"&" octal, an
/// optional type character, rounded to 32-bit floating point. An empty line gives 0.
NumberAnswer parse_number_answer(std::string_view line);
