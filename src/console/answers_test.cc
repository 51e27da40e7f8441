/*
 * Table tests for both answer parsers: each line's acceptance, value and error number, plus the
 * rounding of numbers to 32-bit float.
 */
#include "console/answers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/error_numbers.h"

namespace {

// One number line and its expected result; value is compared only when the line is accepted.
struct NumberCase {
  const char* line;
  bool accepted;
  float value;
  int error_number;
};

TEST(NumberAnswer, AcceptedAndRefusedLines) {
  // '1E39' fits a double but not a float, so it is accepted as infinity. '1E999' overflows the
  // double and is refused with error 6.
  const NumberCase cases[] = {
      {"", true, 0, 0},
      {"    ", true, 0, 0},
      {"1", true, 1, 0},
      {" 1 ", true, 1, 0},
      {"1.0", true, 1, 0},
      {"1E0", true, 1, 0},
      {"1e0", true, 1, 0},
      {"1D0", true, 1, 0},
      {"&H1", true, 1, 0},
      {"&h3", true, 3, 0},
      {"&HFFFF", true, -1, 0},
      {"&H10000", true, 65536, 0},
      {"&O17", true, 15, 0},
      {"&17", true, 15, 0},
      {"1.00000001", true, 1, 0},
      {"1 2", true, 12, 0},
      {"\t 2 ", true, 2, 0},
      {"-1", true, -1, 0},
      {"+4", true, 4, 0},
      {"1.5", true, 1.5f, 0},
      {".5", true, 0.5f, 0},
      {"2.5E+1", true, 25, 0},
      {"1 E 2", true, 100, 0},
      {"3!", true, 3, 0},
      {"3#", true, 3, 0},
      {"3%", true, 3, 0},
      {"-32768%", true, -32768, 0},
      {"70000&", true, 70000, 0},
      {"1E39", true, INFINITY, 0},
      {"abc", false, 0, 0},
      {"x", false, 0, 0},
      {"2,", false, 0, 0},
      {"2 x", false, 0, 0},
      {"1,2", false, 0, 0},
      {"1E999", false, 0, ERROR_OVERFLOW},
      {"1.5%", false, 0, ERROR_TYPE_MISMATCH},
      {"40000%", false, 0, ERROR_TYPE_MISMATCH},
      {"3000000000&", false, 0, ERROR_TYPE_MISMATCH},
      {"3!!", false, 0, 0},
      {"&HFFFFFFFFF", false, 0, ERROR_OVERFLOW},
  };
  for (const auto& c : cases) {
    NumberAnswer answer = parse_number_answer(c.line);
    EXPECT_EQ(answer.accepted, c.accepted) << '"' << c.line << '"';
    if (c.accepted) {
      EXPECT_EQ(answer.value, c.value) << '"' << c.line << '"';
    }
    // Checked for accepted lines too, where it must be 0.
    EXPECT_EQ(answer.error_number, c.error_number) << '"' << c.line << '"';
  }
}

TEST(NumberAnswer, RoundsToThirtyTwoBits) {
  EXPECT_EQ(parse_number_answer("0.1").value, 0.1f);
  // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
  EXPECT_EQ(parse_number_answer("16777217").value, 16777216.0f);
}

struct TextCase {
  const char* line;
  bool accepted;
  const char* text;
};

TEST(TextAnswer, AcceptedAndRefusedLines) {
  // 'a,b' is refused because the unquoted comma stops the text and is left over; quoting the same
  // text keeps the comma.
  const TextCase cases[] = {
      {"  pic.bmp  ", true, "pic.bmp"},
      {"     ", true, ""},
      {"", true, ""},
      {"a,b", false, ""},
      {"\"a,b\"", true, "a,b"},
      {"  \" spaced name \"  ", true, " spaced name "},
      {"\"unterminated, still", true, "unterminated, still"},
      {"\"a\"b", false, ""},
      {"pic.bmp,", false, ""},
      {"\t\nexit", true, "exit"},
      {"my pic.bmp", true, "my pic.bmp"},
  };
  for (const auto& c : cases) {
    auto answer = parse_text_answer(c.line);
    EXPECT_EQ(answer.has_value(), c.accepted) << '"' << c.line << '"';
    // Testing answer as well avoids dereferencing a wrongly refused line after the failed
    // expectation.
    if (c.accepted && answer) {
      EXPECT_EQ(*answer, c.text) << '"' << c.line << '"';
    }
  }
}

}  // namespace
