// Code page 850: the single-byte character set of every text korandel shows, reads and stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The Unicode code point of each code page 850 byte as text (bytes 0 to 127 are ASCII).
extern const char32_t CP850_TO_UNICODE[256];

/// The code point whose picture the screen shows for a byte: the text code point, except for the
/// control bytes 1 to 31 and 127, which show the traditional symbols (smileys, arrows, ...).
char32_t glyph_code_point(uint8_t byte);

/// The code page 850 byte for a code point, or -1 when code page 850 has none.
int unicode_to_cp850(char32_t code_point);

/// The UTF-8 bytes of one code point.
std::string code_point_to_utf8(char32_t code_point);

/// Converts code page 850 text to UTF-8.
std::string cp850_to_utf8(std::string_view text);

/// Converts UTF-8 text to code page 850; characters it lacks (and malformed bytes) become '?'.
std::string utf8_to_cp850(std::string_view text);

/// Decodes one UTF-8 sequence at the front of `text`; returns its length (0 when `text` is empty,
/// 1 with U+FFFD for a malformed or incomplete byte).
size_t decode_utf8(std::string_view text, char32_t& code_point);

/// A copy of `text` with a to z upper-cased and every other byte, accented letters included, unchanged.
std::string to_upper_ascii(std::string_view text);

/// A text written readably in the source (UTF-8) as the code page 850 bytes that reach the screen and files.
inline std::string cp850(std::string_view readable) { return utf8_to_cp850(readable); }
