// Text for the process's standard streams (messages, copies of reports): the program's code page 850 texts in
// the character set the user's terminal and tools expect.
#pragma once

#include <string>
#include <string_view>

/// `text` (code page 850) converted to the character set of the user's locale.
std::string to_locale_text(std::string_view text);
