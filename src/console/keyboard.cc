/*
 * Records key events on a Keyboard; each one raises the press count, even a key dropped from a
 * full queue.
 */
#include "console/keyboard.h"

bool press_key(Keyboard& keyboard, uint16_t key) {
  ++keyboard.presses;
  if (keyboard.key_queue.size() >= KEY_QUEUE_CAPACITY) return false;
  keyboard.key_queue.push_back(key);
  return true;
}

void press_modifier(Keyboard& keyboard) { ++keyboard.presses; }

void request_break(Keyboard& keyboard) {
  ++keyboard.presses;
  keyboard.break_requested = true;
}
