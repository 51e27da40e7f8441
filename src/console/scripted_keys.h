// A key source that plays back a script of key presses: the keyboard of the tests.
#pragma once

#include <deque>
#include <string_view>

#include "console/keyboard.h"

struct ScriptedKeys : KeySource {
  enum class Kind { key, modifier, ctrl_break };
  struct Event {
    Kind kind;
    uint16_t key;
  };
  std::deque<Event> events;

  /// Queues one press per byte of `text`; '\n' is Enter.
  ScriptedKeys& type(std::string_view text) {
    for (char ch : text) key(ch == '\n' ? uint16_t{KEY_ENTER} : static_cast<uint16_t>(static_cast<uint8_t>(ch)));
    return *this;
  }
  ScriptedKeys& key(uint16_t code) {
    events.push_back({Kind::key, code});
    return *this;
  }
  ScriptedKeys& modifier() {
    events.push_back({Kind::modifier, 0});
    return *this;
  }
  ScriptedKeys& ctrl_break() {
    events.push_back({Kind::ctrl_break, 0});
    return *this;
  }

  /// Delivers the next scripted press; false once the script is played out.
  bool wait_event(Keyboard& keyboard) override {
    if (events.empty()) return false;
    Event event = events.front();
    events.pop_front();
    if (event.kind == Kind::key) {
      press_key(keyboard, event.key);
    } else if (event.kind == Kind::modifier) {
      press_modifier(keyboard);
    } else {
      request_break(keyboard);
    }
    return true;
  }
};
