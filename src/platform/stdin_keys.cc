#include "platform/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/cp850.h"
#include "console/locale_text.h"

bool StdinKeys::next_byte(Keyboard& keyboard, char& byte) {
  while (next_ >= pending_.size()) {
    if (ended_) return false;
    if (take_break_signal()) return false;
    if (display) display->take_events();
    if (keyboard.window_closed) return false;
    // Nothing happens until a byte comes, a signal arrives or the window has something to say.
    int ready = wait_readable(fd, display ? display->event_fd() : -1, -1);
    if (ready < 0) {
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
    if (!next_byte(keyboard, byte)) {
      if (!ended_) {  // interrupted by Ctrl+C, or the window was closed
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
    if (byte == '\r' || byte == '\n') {
      press_key(keyboard, KEY_ENTER);
      return true;
    }
    character_ += byte;
    char32_t point = 0;
    if (decode_locale(character_, point) == 0) continue;  // the rest of the character follows
    character_.clear();
    // A character that code page 850 lacks, or bytes that are no character, type nothing.
    const int key = unicode_to_cp850(point);
    if (key < 0) continue;
    press_key(keyboard, static_cast<uint16_t>(key));
    return true;
  }
}
