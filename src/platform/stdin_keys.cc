#include "platform/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {
std::atomic<bool> break_signalled{false};
void on_interrupt(int) { break_signalled = true; }

// How long one wait for input lasts before the display is refreshed again.
constexpr int POLL_MILLISECONDS = 16;
}  // namespace

void install_break_signal() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool take_break_signal() { return break_signalled.exchange(false); }

bool StdinKeys::next_byte(char& byte) {
  while (next_ >= pending_.size()) {
    if (ended_) return false;
    if (take_break_signal()) return false;
    if (display) display->refresh();
    pollfd request{fd, POLLIN, 0};
    int ready = poll(&request, 1, POLL_MILLISECONDS);
    if (ready < 0 && errno != EINTR) {
      ended_ = true;
      return false;
    }
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    pending_.assign(buffer, static_cast<size_t>(got));
    next_ = 0;
  }
  byte = pending_[next_++];
  return true;
}

bool StdinKeys::wait_event(Keyboard& keyboard) {
  for (;;) {
    char byte = 0;
    if (!next_byte(byte)) {
      if (!ended_) {  // interrupted by Ctrl+C at the terminal
        request_break(keyboard);
        return true;
      }
      return false;
    }
    if (byte == '\n' && after_carriage_return_) {
      after_carriage_return_ = false;
      continue;  // the line feed of a CR LF pair: the Enter is already counted
    }
    after_carriage_return_ = byte == '\r';
    press_key(keyboard, byte == '\r' || byte == '\n' ? uint16_t{KEY_ENTER} : static_cast<uint16_t>(static_cast<uint8_t>(byte)));
    return true;
  }
}
