// Text for the process's standard streams and the terminal (messages, copies of reports, the screen's
// characters, typed keys): the program's code page 850 texts in the character set of the user's locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Takes the locale from the environment (LC_ALL, LC_CTYPE, LANG) and its character set; called once at start.
/// Until then, and when the environment names no usable locale, texts are written in UTF-8.
void use_environment_locale();

/// Uses character set `charset` (an iconv name such as "UTF-8", "ISO-8859-1" or "ANSI_X3.4-1968").
void use_locale_charset(std::string_view charset);

/// True when the locale's character set is UTF-8.
bool locale_is_utf8();

/// `text` (code page 850) converted to the character set of the user's locale; a character the set lacks is
/// transliterated (é as e), or shown as '?' where not even that is possible.
std::string to_locale_text(std::string_view text);

/// One character in the locale's character set, transliterated as to_locale_text does; empty when the
/// set has nothing that stands for it (not even a transliteration).
std::string code_point_to_locale(char32_t code_point);

/// Decodes the character that starts `bytes` (in the locale's character set): its length, with the code point
/// in `code_point` (U+FFFD for bytes that are no character); 0 when `bytes` may be the start of a longer
/// character and more bytes are needed.
size_t decode_locale(std::string_view bytes, char32_t& code_point);
