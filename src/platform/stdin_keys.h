// Keystrokes from redirected standard input: each byte is one key; a carriage return, a line feed, or both
// together, is one Enter.
#pragma once

#include <string>

#include "console/display.h"
#include "console/keyboard.h"

struct StdinKeys : KeySource {
  int fd = 0;
  /// Refreshed while waiting for input, so that a window stays responsive.
  Display* display = nullptr;

  /// Adds the next byte's key to `keyboard`; false at the end of the input.
  bool wait_event(Keyboard& keyboard) override;

 private:
  std::string pending_;
  size_t next_ = 0;
  bool after_carriage_return_ = false;
  bool ended_ = false;
  bool next_byte(char& byte);
};

/// Makes Ctrl+C typed at the terminal that started the program a break request instead of killing it.
void install_break_signal();

/// Takes a break request noted by the signal handler; true when there was one.
bool take_break_signal();
