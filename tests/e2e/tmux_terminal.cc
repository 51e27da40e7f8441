/*
 * Drives a tmux server of its own by running one tmux command per operation through /bin/sh on the
 * object's socket and reading its standard output. The constructor starts a detached session with
 * bash in the object's directory. send and send_together type into pane 0, and screen, pane_value
 * and wait_for read it back. start_korandel types a shell line that saves the terminal modes
 * before and after the program so they can be compared. The destructor kills the server.
 */
#include "e2e/tmux_terminal.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Single quotes for /bin/sh; each embedded quote closes, escapes and reopens, so it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
}

std::string tmux(const std::string& socket, const std::string& arguments) {
  // Runs from a fresh temporary directory within TOOL_DEADLINE_SECONDS; only standard output is
  // kept.
  TemporaryDirectory here;
  return run_program({"/bin/sh", "-c", "tmux -L " + socket + " " + arguments}, here.path, "", {}, TOOL_DEADLINE_SECONDS)
      .standard_output;
}

}  // namespace

bool tmux_available() { return is_installed("/usr/bin/tmux"); }

TmuxTerminal::TmuxTerminal(int columns, int rows) {
  static int terminals_made = 0;  // one server per terminal, never a name a dying server still holds
  // The pid and the counter together keep names apart across test processes and within one.
  socket = "korandel-test-" + std::to_string(getpid()) + "-" + std::to_string(++terminals_made);
  tmux(socket, "-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                   " -c " + quoted(directory.path) + " 'env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color bash --norc --noprofile'");
  tmux(socket, "set-option -g status off");
  // The server leads a session and group of its own: the guard kills it, and so the panes' programs, should the
  // test process be killed at its time limit before the destructor runs.
  server = static_cast<pid_t>(std::atol(tmux(socket, "display-message -p '#{pid}'").c_str()));
  lead_own_process_group(server);
  resize(columns, rows);
}

TmuxTerminal::~TmuxTerminal() {
  tmux(socket, "kill-server");
  forget_process_group(server);
}

void TmuxTerminal::send(const std::string& keys, bool literal) {
  tmux(socket, "send-keys -t 0 " + std::string(literal ? "-l " : "") + quoted(keys));
}

void TmuxTerminal::send_together(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys -t 0";
  for (const std::string& key : keys) arguments += " " + quoted(key);
  tmux(socket, arguments);
}

bool TmuxTerminal::send_until(const std::string& keys, const std::string& text, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Checked before sending, so no key goes out once the text shows; each key then gets 0.2 s.
    if (screen().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    send(keys);
    if (wait_for(text, 0.2)) return true;
  }
}

std::string TmuxTerminal::screen() { return tmux(socket, "capture-pane -p -t 0"); }

std::string TmuxTerminal::coloured_screen() { return tmux(socket, "capture-pane -e -p -t 0"); }

bool TmuxTerminal::wait_for(const std::string& text, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Polls every 50 ms; with zero seconds it returns false without capturing.
  while (std::chrono::steady_clock::now() < until) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string TmuxTerminal::pane_value(const std::string& format) {
  std::string value = tmux(socket, "display-message -p -t 0 " + quoted(format));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

void TmuxTerminal::resize(int columns, int rows) {
  tmux(socket, "resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxTerminal::start_korandel(const std::string& input) {
  // bash -c writes its own pid, then execs korandel in place, so the file holds korandel's pid.
  // MODES-KEPT prints only when both stty -g outputs are identical.
  send("clear; stty -g > modes.before; " + input + "bash -c 'echo $$ > korandel.pid; exec " + korandel_binary() +
           "'; echo status=$?; stty -g > modes.after; cmp -s modes.before modes.after && echo MODES-KEPT",
       true);
  send("Enter");
}
