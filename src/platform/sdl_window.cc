#include "platform/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "console/cp850.h"
#include "platform/x_errors.h"

namespace {

constexpr uint32_t FRAME_MILLISECONDS = 16;
constexpr int BEEP_RATE = 22050;

bool is_modifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// The keys that give no character, with and without Ctrl.
uint16_t extended_key(SDL_Keycode key, bool ctrl_held) {
  switch (key) {
    case SDLK_LEFT: return ctrl_held ? KEY_CTRL_LEFT : KEY_LEFT;
    case SDLK_RIGHT: return ctrl_held ? KEY_CTRL_RIGHT : KEY_RIGHT;
    case SDLK_UP: return KEY_UP;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_HOME: return ctrl_held ? KEY_CTRL_HOME : KEY_HOME;
    case SDLK_END: return ctrl_held ? KEY_CTRL_END : KEY_END;
    case SDLK_PAGEUP: return ctrl_held ? KEY_CTRL_PAGE_UP : KEY_PAGE_UP;
    case SDLK_PAGEDOWN: return ctrl_held ? KEY_CTRL_PAGE_DOWN : KEY_PAGE_DOWN;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_DELETE: return KEY_DELETE;
    default: return 0;
  }
}

// With NumLock off the keypad's digit keys and its point move and edit as the main keys do.
SDL_Keycode keypad_as_main_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_KP_0: return SDLK_INSERT;
    case SDLK_KP_PERIOD: return SDLK_DELETE;
    case SDLK_KP_1: return SDLK_END;
    case SDLK_KP_2: return SDLK_DOWN;
    case SDLK_KP_3: return SDLK_PAGEDOWN;
    case SDLK_KP_4: return SDLK_LEFT;
    case SDLK_KP_6: return SDLK_RIGHT;
    case SDLK_KP_7: return SDLK_HOME;
    case SDLK_KP_8: return SDLK_UP;
    case SDLK_KP_9: return SDLK_PAGEUP;
    default: return key;
  }
}

}  // namespace

SdlWindow::SdlWindow(Keyboard& keyboard, bool take_keys) : keyboard_(keyboard), take_keys_(take_keys) {}

SdlWindow::~SdlWindow() {
  close();
  if (audio_) SDL_CloseAudioDevice(audio_);
  SDL_Quit();
}

bool SdlWindow::available() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Without a window system to talk to there is nothing to probe (and the probes only print complaints).
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  record_x_errors();  // before SDL's video starts, which keeps it beneath its own handler
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool SdlWindow::open(const Surface& surface) {
  close();
  if (!available()) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
  }
  window_ = SDL_CreateWindow("KORANDEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                             SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                 SCREEN_HEIGHT);
  }
  if (!texture_) {
    close();
    return false;
  }
  surface_ = &surface;
  hidden_ = false;
  rgba_.assign(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), 0);
  SDL_StartTextInput();
  present(true);
  return true;
}

void SdlWindow::close() {
  void* x_connection = x_connection_of(window_);
  if (window_) {
    // Text input stops and the pending events are taken while the window still exists, and the X server has
    // carried out what they sent it (SDL wakes its event wait with an event sent to the window through a
    // second connection) before the window goes: nothing may be addressed to a destroyed window.
    SDL_StopTextInput();
    SDL_PumpEvents();
    settle_x_requests(x_connection);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  // The window system has taken the window away before the process goes on (or ends).
  settle_x_requests(x_connection);
}

void SdlWindow::present(bool force) {
  if (!window_ || !surface_) return;
  if (!force && surface_->changes == shown_changes_) return;
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = SCREEN_PALETTE[i];
    colours[i] = 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
  }
  for (size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = colours[surface_->pixels[i] & 15];
  SDL_UpdateTexture(texture_, nullptr, rgba_.data(), SCREEN_WIDTH * 4);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  int scale = std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
  SDL_Rect target{(width - SCREEN_WIDTH * scale) / 2, (height - SCREEN_HEIGHT * scale) / 2, SCREEN_WIDTH * scale,
                  SCREEN_HEIGHT * scale};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  shown_changes_ = surface_->changes;
  last_frame_ms_ = SDL_GetTicks();
}

void SdlWindow::refresh() {
  if (!window_) return;
  uint32_t now = SDL_GetTicks();
  if (now - last_frame_ms_ < FRAME_MILLISECONDS) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  present(false);
  last_frame_ms_ = now;
}

bool SdlWindow::wait_event(Keyboard& keyboard) {
  const uint64_t presses_before = keyboard.presses;
  present(false);
  while (keyboard.presses == presses_before) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(FRAME_MILLISECONDS))) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    present(false);
  }
  return true;
}

void SdlWindow::collect_events(Keyboard&) {
  if (!window_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void SdlWindow::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      if (event.type == SDL_QUIT || event.window.event == SDL_WINDOWEVENT_CLOSE) {
        // Closing the window ends the program as Ctrl+Break does, with nobody left to answer a prompt.
        keyboard_.nobody_at_keyboard = true;
        request_break(keyboard_);
        if (window_) SDL_HideWindow(window_);
        hidden_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        present(true);
      }
      break;
    case SDL_KEYDOWN:
      if (take_keys_) handle_key_down(event.key.keysym);
      break;
    case SDL_TEXTINPUT:
      if (take_keys_) handle_text(event.text.text);
      break;
    default:
      break;
  }
}

void SdlWindow::handle_key_down(const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool alt = (key.mod & KMOD_LALT) != 0;
  const SDL_Keycode code = (key.mod & KMOD_NUM) ? key.sym : keypad_as_main_key(key.sym);
  // A key press that the keyboard takes as a key of its own puts nothing into the line through the text
  // input that the same press may also bring (Alt+E would otherwise type "e").
  swallow_text_ = false;
  auto queue = [this](uint16_t k) {
    swallow_text_ = true;
    if (!press_key(keyboard_, k)) beep();
  };
  if (is_modifier(code)) return press_modifier(keyboard_);
  if ((code == SDLK_PAUSE || code == SDLK_CANCEL) && ctrl) return request_break(keyboard_);
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    return queue(ctrl || shift || alt ? uint16_t{KEY_MODIFIED_FUNCTION} : static_cast<uint16_t>(KEY_F1 + (code - SDLK_F1)));
  }
  if (uint16_t extended = extended_key(code, ctrl)) return queue(extended);
  switch (code) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return queue(ctrl ? 10 : KEY_ENTER);
    case SDLK_BACKSPACE: return queue(KEY_BACKSPACE);
    case SDLK_TAB: return queue(shift ? KEY_SHIFT_TAB : KEY_TAB);
    case SDLK_ESCAPE: return queue(KEY_ESCAPE);
    default: break;
  }
  const bool letter = code >= SDLK_a && code <= SDLK_z;
  const bool digit = code >= SDLK_0 && code <= SDLK_9;
  if (alt && !ctrl && (letter || digit)) return queue(KEY_ALT_CHARACTER);
  if (ctrl && !alt) {
    if (letter) return queue(static_cast<uint16_t>(code - SDLK_a + 1));
    if (code == SDLK_LEFTBRACKET) return queue(27);
    if (code == SDLK_BACKSLASH) return queue(28);
    if (code == SDLK_RIGHTBRACKET) return queue(29);
  }
  // Keys that type a character arrive as text input; the rest give no character.
  const bool types_text = code >= 32 && code < 127 && !ctrl;
  if (!types_text && !(code >= 32 && code < 256)) press_modifier(keyboard_);
}

void SdlWindow::handle_text(const char* utf8) {
  if (std::exchange(swallow_text_, false)) return;
  std::string_view text(utf8);
  while (!text.empty()) {
    char32_t point = 0;
    text.remove_prefix(decode_utf8(text, point));
    int byte = unicode_to_cp850(point);
    if (byte >= 32 && byte != 127) {
      if (!press_key(keyboard_, static_cast<uint16_t>(byte))) beep();
    }
  }
}

void SdlWindow::beep() {
  if (!audio_) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = BEEP_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!audio_) return;
    SDL_PauseAudioDevice(audio_, 0);
  }
  if (SDL_GetQueuedAudioSize(audio_) > 0) return;
  std::vector<int16_t> tone(BEEP_RATE / 8);  // an eighth of a second of a square wave at 880 Hz
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i * 880 * 2 / BEEP_RATE) % 2 ? 6000 : -6000;
  SDL_QueueAudio(audio_, tone.data(), static_cast<uint32_t>(tone.size() * sizeof(int16_t)));
}
