// What a batch gdb printed when it stopped a program.
#pragma once

#include <regex>
#include <string>

/// True when `log` shows the first breakpoint stopping in `function`: "Breakpoint 1, function (…) at …" when the
/// program has debug information, "Breakpoint 1, 0x… in function(…) ()" when it has only its symbols (Release).
inline bool stopped_at_first_breakpoint(const std::string& log, const std::string& function) {
  return std::regex_search(log, std::regex("Breakpoint 1, (0x[0-9a-f]+ in )?" + function + "\\b"));
}
