// Fuzz target (libFuzzer) for the answer parsers: any typed line is accepted or refused, never anything worse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line editor never hands over more than 255 characters; the parsers must cope with more all the same.
  std::string_view line(reinterpret_cast<const char*>(data), size);
  NumberAnswer number = parse_number_answer(line);
  if (number.accepted && number.error_number != 0) std::abort();
  if (!number.accepted && number.error_number != 0 && number.error_number != 6 && number.error_number != 13) std::abort();
  if (number.accepted && std::isnan(number.value)) std::abort();
  auto text = parse_text_answer(line);
  if (text && text->size() > line.size()) std::abort();
  return 0;
}
