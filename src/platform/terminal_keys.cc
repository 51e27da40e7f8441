/*
 * Turns bytes from the terminal into keys and terminal replies, one per call to next(), erasing
 * from the front of pending_ what each used. While input may still be arriving, an incomplete
 * character or sequence is left in place and nothing is returned. Once input has paused, a lone
 * Esc becomes Escape, a broken character becomes U+FFFD, and an unfinished sequence is dropped.
 */
#include "platform/terminal_keys.h"

#include <cstdlib>
#include <vector>

#include "console/cp850.h"
#include "console/keyboard.h"
#include "console/locale_text.h"

namespace {

using Decoded = TerminalKeyDecoder::Decoded;
using Kind = TerminalKeyDecoder::Kind;

Decoded key(uint16_t code) { return Decoded{Kind::key, code, false, 0, 0}; }
Decoded ignored() { return Decoded{}; }

// The modifier parameter of a CSI sequence: 1 none, then 1 + (shift 1, alt 2, ctrl 4).
bool has_ctrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4); }
// Example: 5 = 1 + ctrl 4 makes has_ctrl true; 3 = 1 + alt 2 gives (2 & 4) == 0, so no Ctrl.
bool has_any(int modifier) { return modifier > 1; }

uint16_t function_key(int number, int modifier) {
  if (has_any(modifier)) return KEY_MODIFIED_FUNCTION;
  return static_cast<uint16_t>(KEY_F1 + number - 1);
}

// Keys of "CSI n ~" sequences.
Decoded tilde_key(int n, int modifier) {
  bool ctrl = has_ctrl(modifier);
  switch (n) {
    case 1: case 7: return key(ctrl ? KEY_CTRL_HOME : KEY_HOME);
    case 4: case 8: return key(ctrl ? KEY_CTRL_END : KEY_END);
    case 2: return key(KEY_INSERT);
    case 3: return key(KEY_DELETE);
    case 5: return key(ctrl ? KEY_CTRL_PAGE_UP : KEY_PAGE_UP);
    case 6: return key(ctrl ? KEY_CTRL_PAGE_DOWN : KEY_PAGE_DOWN);
    // Gaps in the numbering: 15 gives F5, 17 to 21 give F6 to F10, and 23 and 24 give F11 and F12.
    case 11: case 12: case 13: case 14: case 15: return key(function_key(n - 10, modifier));
    case 17: case 18: case 19: case 20: case 21: return key(function_key(n - 11, modifier));
    case 23: case 24: return key(function_key(n - 12, modifier));
    default: return ignored();
  }
}

// Keys of "CSI 1;m X" and "SS3 X" sequences.
Decoded letter_key(char final_byte, int modifier) {
  bool ctrl = has_ctrl(modifier);
  switch (final_byte) {
    case 'A': return key(KEY_UP);
    case 'B': return key(KEY_DOWN);
    case 'C': return key(ctrl ? KEY_CTRL_RIGHT : KEY_RIGHT);
    case 'D': return key(ctrl ? KEY_CTRL_LEFT : KEY_LEFT);
    case 'H': return key(ctrl ? KEY_CTRL_HOME : KEY_HOME);
    case 'F': return key(ctrl ? KEY_CTRL_END : KEY_END);
    case 'Z': return key(KEY_SHIFT_TAB);
    case 'P': return key(function_key(1, modifier));
    case 'Q': return key(function_key(2, modifier));
    case 'R': return key(function_key(3, modifier));
    case 'S': return key(function_key(4, modifier));
    case 'M': return key(KEY_ENTER);  // keypad Enter in application mode
    default: return ignored();
  }
}

std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  int value = 0;
  bool any = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      value = std::min(value * 10 + (ch - '0'), 100000);
      any = true;
    } else if (ch == ';') {
      // An empty parameter counts as 0: "1;;5" gives {1, 0, 5}.
      values.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  // The value after the last ';' is pushed too, so even an empty body gives {0}: p[0] always
  // exists.
  values.push_back(any ? value : 0);
  return values;
}

}  // namespace

std::optional<Decoded> TerminalKeyDecoder::next(bool input_paused) {
  if (pending_.empty()) return std::nullopt;
  auto take = [this](size_t count, Decoded decoded) {
    pending_.erase(0, count);
    return decoded;
  };
  auto byte = static_cast<uint8_t>(pending_[0]);
  if (byte != 0x1B) {
    if (byte == '\r') return take(1, key(KEY_ENTER));
    if (byte == 0x7F) return take(1, key(KEY_BACKSPACE));
    // Control bytes pass through as their codes: Ctrl+A arrives as 1.
    if (byte < 0x80) return take(1, key(byte));
    // Typed characters come in the locale's character set.
    char32_t point = 0;
    size_t length = decode_locale(pending_, point);
    if (length == 0) {
      if (!input_paused) return std::nullopt;  // the rest of the character may still be arriving
      length = 1;
      point = 0xFFFD;
    }
    int cp850_byte = unicode_to_cp850(point);
    // A character that code page 850 lacks, or one that maps below 0x20, is consumed and ignored.
    return take(length, cp850_byte >= 0x20 ? key(static_cast<uint16_t>(cp850_byte)) : ignored());
  }
  // Escape sequences.
  if (pending_.size() == 1) return input_paused ? std::optional(take(1, key(KEY_ESCAPE))) : std::nullopt;
  char second = pending_[1];
  if (second == '[' || second == 'O') {
    size_t end = 2;
    while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7E)) ++end;
    if (end >= pending_.size()) {
      // The 64-byte limit keeps an endless broken sequence from filling pending_.
      if (!input_paused && pending_.size() < 64) return std::nullopt;
      return take(pending_.size(), ignored());  // a broken sequence: drop it
    }
    std::string_view body(pending_.data() + 2, end - 2);
    char final_byte = pending_[end];
    size_t length = end + 1;
    // SS3 carries no modifier, so it is decoded as unmodified.
    if (second == 'O') return take(length, letter_key(final_byte, 1));
    std::vector<int> p = parameters(body);
    if (!body.empty() && body[0] == '?' && final_byte == 'c') {
      Decoded answer{Kind::device_attributes, 0, false, 0, 0};
      // The first parameter is skipped; a 4 among the rest means sixel graphics.
      for (size_t i = 1; i < p.size(); ++i) answer.sixel = answer.sixel || p[i] == 4;
      return take(length, answer);
    }
    if (!body.empty() && body[0] == '?' && final_byte == 'S') {
      // The answer about graphics: item 1 (colour registers), status 0 (done), and their count.
      if (p.size() == 3 && p[0] == 1 && p[1] == 0 && p[2] > 0) {
        return take(length, Decoded{Kind::colour_registers, 0, false, p[2], 0});
      }
      return take(length, ignored());
    }
    // The reply puts height before width, and p[2] goes in ahead of p[1].
    if (final_byte == 't' && p.size() == 3 && p[0] == 6) return take(length, Decoded{Kind::cell_size, 0, false, p[2], p[1]});
    if (final_byte == 't' && p.size() == 3 && p[0] == 4) {
      return take(length, Decoded{Kind::text_area_size, 0, false, p[2], p[1]});
    }
    // Example: "CSI 1;5 C" gives p = {1, 5}, so the modifier 5 means Ctrl and the key is
    // Ctrl+Right.
    int modifier = p.size() >= 2 ? p[1] : 1;
    if (final_byte == '~') return take(length, tilde_key(p[0], modifier));
    return take(length, letter_key(final_byte, modifier));
  }
  // Esc then a key: Alt with that key.
  auto next_byte = static_cast<uint8_t>(second);
  bool letter_or_digit = (next_byte >= 'a' && next_byte <= 'z') || (next_byte >= 'A' && next_byte <= 'Z') ||
                         (next_byte >= '0' && next_byte <= '9');
  // The letter or digit itself is consumed and is not passed on.
  if (letter_or_digit) return take(2, key(KEY_ALT_CHARACTER));
  // Only the Esc is consumed, so the next call decodes the byte after it.
  return take(1, key(KEY_ESCAPE));
}
