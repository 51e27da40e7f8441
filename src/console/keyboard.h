// The keyboard: its type-ahead queue of keys, the count of key presses and the break request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

/// Keys that give no character have codes above 255; a character key's code is its code page 850 byte.
/// Enter is 13 (as Ctrl+M), Backspace 8 (Ctrl+H), Tab 9 (Ctrl+I), Esc 27; Ctrl with a letter gives 1 to 26.
enum KeyCode : uint16_t {
  KEY_ENTER = 13,
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ESCAPE = 27,
  KEY_LEFT = 0x100,
  KEY_RIGHT,
  KEY_UP,
  KEY_DOWN,
  KEY_HOME,
  KEY_END,
  KEY_INSERT,
  KEY_DELETE,
  KEY_PAGE_UP,
  KEY_PAGE_DOWN,
  KEY_CTRL_LEFT,
  KEY_CTRL_RIGHT,
  KEY_CTRL_HOME,
  KEY_CTRL_END,
  KEY_CTRL_PAGE_UP,
  KEY_CTRL_PAGE_DOWN,
  KEY_SHIFT_TAB,
  KEY_F1,  // F1 to F12 follow in order
  KEY_F12 = KEY_F1 + 11,
  KEY_MODIFIED_FUNCTION,  // a function key with Shift, Ctrl or Alt
  KEY_ALT_CHARACTER,      // Alt with a letter or a digit
  KEY_NO_CHARACTER,       // any other key that gives no character
};

/// Ctrl with a letter: ctrl('C') is 3.
constexpr uint16_t ctrl(char letter) { return static_cast<uint16_t>(letter & 0x1F); }

/// How many keys the type-ahead queue holds; a key typed into a full queue is dropped with a beep.
constexpr std::size_t KEY_QUEUE_CAPACITY = 64;

struct Keyboard;

/// Where key presses come from: a window, a terminal, redirected standard input, or a test's script.
struct KeySource {
  virtual ~KeySource() = default;
  /// Waits until at least one key event (a press of any key, a break request) has reached `keyboard`;
  /// false when no key can ever come again (the redirected input has ended).
  virtual bool wait_event(Keyboard& keyboard) = 0;
  /// Takes in, without waiting, the key events that have already arrived but were not yet read (while the
  /// program was busy), so that they count as pressed before whatever comes next.
  virtual void collect_events(Keyboard& /*keyboard*/) {}
};

struct Keyboard {
  /// The type-ahead queue: keys typed and not yet taken.
  std::deque<uint16_t> key_queue;
  /// Every key press counts, Shift, Ctrl and Alt pressed alone included.
  uint64_t presses = 0;
  /// Set by Ctrl+Break (or the window closing) at any moment; acted on when the program waits for a key.
  bool break_requested = false;
  /// Nobody can answer a key prompt any more (the window was closed).
  bool nobody_at_keyboard = false;
  /// The window was closed (or destroyed): the user asked the program to stop, even once a build has finished.
  bool window_closed = false;
  /// The terminal the keys came from has gone away: no key can come again, and nobody reads the screen.
  bool hung_up = false;
  KeySource* source = nullptr;
};

/// Records a press of a key with a code; false when the queue was full and the key was dropped.
bool press_key(Keyboard& keyboard, uint16_t key);

/// Records a press of Shift, Ctrl or Alt alone: it ends a wait for a key but queues nothing.
void press_modifier(Keyboard& keyboard);

/// Records Ctrl+Break.
void request_break(Keyboard& keyboard);
