// The console's surface in a real window: SDL2, shown at the largest whole-number scale that fits, with a
// black border; keys from the window's events. The window's own surface is drawn into directly: a 640 x 480
// screen at a whole-number scale needs no graphics library.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "console/display.h"
#include "console/keyboard.h"

class SdlWindow : public Display, public KeySource {
 public:
  /// Keys typed into the window go to `keyboard` unless `take_keys` is false (the keys come from elsewhere).
  SdlWindow(Keyboard& keyboard, bool take_keys);
  ~SdlWindow() override;

  /// True when a window system can be reached (checked once, before any window is opened).
  static bool available();

  bool open(const Surface& surface) override;
  void close() override;
  void refresh() override;
  void beep() override;
  bool visible() const override { return window_ != nullptr && !hidden_; }
  bool wait_event(Keyboard& keyboard) override;
  void collect_events(Keyboard& keyboard) override;
  int event_fd() const override { return x_fd_; }
  void take_events() override;

 private:
  /// Handles every event that has come, and a Ctrl+C from the terminal, without waiting.
  void take_pending();
  /// take_pending() until no event is left anywhere: in SDL's queue, in Xlib's, or on the socket.
  void take_all_pending();
  /// Blocks until the window system sends something or a signal comes (at most until the beep has played);
  /// call it right after take_all_pending().
  void block();
  /// The window is closed, or gone: the program ends as after Ctrl+Break, with nobody at the keyboard.
  void end_by_closing();
  /// Another client destroyed the window: nothing is sent to it any more, and the program ends as if closed.
  void note_destroyed();
  /// Lets the sound device go once the beep has played, or `now`.
  void stop_beep_when_done(bool now);
  void handle(const SDL_Event& event);
  void handle_key_down(const SDL_Keysym& key);
  void handle_text(const char* utf8);
  void present(bool force);

  Keyboard& keyboard_;
  bool take_keys_;
  const Surface* surface_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;  // the screen in the window's colours, at scale 1, over rgba_
  void* x_connection_ = nullptr;
  int x_fd_ = -1;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_failed_ = false;     // no sound here: the terminal's bell instead, and no second try
  uint32_t beep_end_ms_ = 0;
  bool hidden_ = false;
  bool destroyed_ = false;  // another client destroyed the window: nothing may be sent to it any more
  bool swallow_text_ = false;  // the last key press was taken as a key: its text input is not typed
  uint64_t shown_changes_ = UINT64_MAX;
  uint32_t last_frame_ms_ = 0;
  std::vector<uint32_t> rgba_;
};
