// Keys that reach the line editor or a key wait: Ctrl+U as Esc's alias, and keys that arrived while the program
// was busy.
#include <gtest/gtest.h>

#include "console/line_input.h"
#include "support/test_session.h"

namespace {

TEST(EditingKeys, EscAndItsAliasCtrlUEraseTheLineAndSwitchInsertOff) {
  for (uint16_t erase : {uint16_t{KEY_ESCAPE}, ctrl('U')}) {
    Console console;
    LineEditor editor;
    for (uint16_t key : {uint16_t{'a'}, uint16_t{'b'}, uint16_t{KEY_INSERT}, erase}) edit_line_key(console, editor, key);
    EXPECT_EQ(editor.line, "") << erase;
    EXPECT_FALSE(editor.insert_mode) << erase;
    // Typed after Home, a character replaces rather than pushes the rest along.
    for (uint16_t key : {uint16_t{'x'}, uint16_t{'y'}, uint16_t{KEY_HOME}, uint16_t{'1'}}) edit_line_key(console, editor, key);
    EXPECT_EQ(editor.line, "1y") << erase;
  }
}

// A keyboard whose keys arrived while the program was busy, not yet read: they come in through collect_events,
// or through the next wait when nobody collects them first.
struct BusyKeys : KeySource {
  std::vector<uint16_t> arrived;  // pressed while the program was busy
  std::vector<uint16_t> later;    // pressed once the wait has begun
  int collections = 0;

  void collect_events(Keyboard& keyboard) override {
    ++collections;
    for (uint16_t key : arrived) press_key(keyboard, key);
    arrived.clear();
  }
  bool wait_event(Keyboard& keyboard) override {
    std::vector<uint16_t>& from = arrived.empty() ? later : arrived;
    if (from.empty()) return false;
    press_key(keyboard, from.front());
    from.erase(from.begin());
    return true;
  }
};

TEST(WaitForKey, KeysThatArrivedWhileTheProgramWasBusyDoNotEndTheWait) {
  TestSession t;
  BusyKeys keys;
  keys.arrived = {'x', 'y'};
  keys.later = {'z'};
  t->keyboard.source = &keys;
  wait_for_key(*t);
  EXPECT_EQ(keys.collections, 1);
  EXPECT_TRUE(keys.later.empty());  // only the key pressed during the wait ended it
  ASSERT_EQ(t->keyboard.key_queue.size(), 3u);
  EXPECT_EQ(t->keyboard.key_queue[0], 'x');
  EXPECT_EQ(t->keyboard.key_queue[2], 'z');
}

}  // namespace
