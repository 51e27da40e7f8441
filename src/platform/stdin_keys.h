// Keystrokes from redirected standard input: each character, in the locale's character set as a terminal's keys
// are, is one key; a carriage return, a line feed, or both together, is one Enter.
#pragma once

#include <string>

#include "console/display.h"
#include "console/keyboard.h"
#include "platform/signal_wake.h"

struct StdinKeys : KeySource {
  int fd = 0;
  /// Kept responsive while waiting for input: its events are taken as they come (a closed window ends the
  /// wait as a break request does).
  Display* display = nullptr;

  /// Adds the next byte's key to `keyboard`; false at the end of the input.
  bool wait_event(Keyboard& keyboard) override;

 private:
  std::string pending_;
  size_t next_ = 0;
  bool after_carriage_return_ = false;
  bool ended_ = false;
  std::string character_;  // the bytes of a character read so far
  /// The next byte of input; false at its end, or when a break (Ctrl+C, a closed window) came first.
  bool next_byte(Keyboard& keyboard, char& byte);
};
