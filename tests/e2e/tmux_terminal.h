// A terminal (tmux) with a shell in it, typed at with send-keys and read with capture-pane.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/run_program.h"

/// True when tmux is installed.
bool tmux_available();

struct TmuxTerminal {
  TemporaryDirectory directory;  // the shell's working directory
  std::string socket;            // a tmux server of its own
  pid_t server = -1;             // its process
  /// A `columns` x `rows` terminal running bash in `directory`, with no window system reachable.
  TmuxTerminal(int columns, int rows);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  /// Sends keys as tmux's send-keys names them ("Enter", "C-c", or literal text with `literal`).
  void send(const std::string& keys, bool literal = false);
  /// Sends several keys by their send-keys names ("Enter", "k") in one go: they reach the program together.
  void send_together(const std::vector<std::string>& keys);
  /// Sends `keys` again and again until `text` shows or `seconds` pass; true when it showed. For a key that
  /// may be discarded when it comes too early, such as the answer to the report's key prompt.
  bool send_until(const std::string& keys, const std::string& text, double seconds = 20);
  /// The screen's text, one line per row.
  std::string screen();
  /// The screen's text with the escape sequences of its colours.
  std::string coloured_screen();
  /// Waits up to `seconds` for `text` to appear on the screen; true when it did.
  bool wait_for(const std::string& text, double seconds = 10);
  /// A tmux format value of the pane, such as "#{alternate_on}".
  std::string pane_value(const std::string& format);
  /// Resizes the terminal.
  void resize(int columns, int rows);

  /// Starts korandel in the shell so that the shell afterwards prints "status=N" and, when the terminal's modes
  /// are exactly as before, "MODES-KEPT"; korandel's process id is written to the file korandel.pid.
  /// `input` is put before korandel's command as the shell would (such as "printf '3\n' | ").
  void start_korandel(const std::string& input = "");
};
