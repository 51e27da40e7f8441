// Turns the bytes a terminal sends for key presses (characters, UTF-8, escape sequences) into keyboard keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TerminalKeyDecoder {
  /// What one decoded unit of input is.
  enum class Kind { key, ignored, device_attributes, cell_size, text_area_size, colour_registers };
  struct Decoded {
    Kind kind = Kind::ignored;
    uint16_t key = 0;            // for Kind::key
    bool sixel = false;          // for Kind::device_attributes: the terminal draws sixel graphics
    int width = 0, height = 0;   // a character cell's size (Kind::cell_size) or the text area's (Kind::text_area_size),
                                 // in pixels; the count of sixel colour registers in width (Kind::colour_registers)
  };

  /// Adds bytes read from the terminal.
  void feed(std::string_view bytes) { pending_ += bytes; }

  /// The next complete unit of input; nothing while the pending bytes could still be the start of a longer
  /// sequence, unless `input_paused` (no more bytes came for a while: a lone Esc is then the Esc key).
  std::optional<Decoded> next(bool input_paused);

  /// True when bytes wait that are not yet a complete unit.
  bool has_pending() const { return !pending_.empty(); }

 private:
  std::string pending_;
};
