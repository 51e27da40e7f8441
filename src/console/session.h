// Everything one run of the program holds: the console, the keyboard and the file table, and how the
// process's standard streams are connected.
#pragma once

#include <cstdio>
#include <string>

#include "console/keyboard.h"
#include "console/text_console.h"
#include "files/file_table.h"

struct Session {
  Console console;
  Keyboard keyboard;
  Files files;
  /// Standard input is a file or a pipe: its bytes are the keystrokes.
  bool input_redirected = false;
  /// Standard output is a file or a pipe: the fatal error report goes there instead of onto the screen.
  bool output_redirected = false;
  std::FILE* standard_output = stdout;
  std::FILE* standard_error = stderr;
  /// A last word (code page 850) for standard error once the display is restored: the screen that said it is
  /// gone by then.
  std::string closing_message;
};

/// Both the keyboard input and the display output are the console itself.
inline bool console_is_interactive(const Session& session) {
  return !session.input_redirected && !session.output_redirected && !session.keyboard.nobody_at_keyboard;
}
