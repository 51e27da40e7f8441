// The console's surface in a real window: SDL2, shown at the largest whole-number scale that fits, with a
// black border; keys from the window's events.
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

 private:
  void handle(const SDL_Event& event);
  void handle_key_down(const SDL_Keysym& key);
  void handle_text(const char* utf8);
  void present(bool force);

  Keyboard& keyboard_;
  bool take_keys_;
  const Surface* surface_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool hidden_ = false;
  bool swallow_text_ = false;  // the last key press was taken as a key: its text input is not typed
  uint64_t shown_changes_ = UINT64_MAX;
  uint32_t last_frame_ms_ = 0;
  std::vector<uint32_t> rgba_;
};
