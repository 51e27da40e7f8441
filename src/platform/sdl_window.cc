#include "platform/sdl_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "platform/signal_wake.h"
#include "platform/x_errors.h"

namespace {

// Standard error goes to /dev/null while it lives.
struct QuietStandardError {
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 0);
  QuietStandardError() {
    std::fflush(stderr);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, 2);
      ::close(null_fd);
    }
  }
  ~QuietStandardError() {
    if (saved >= 0) {
      dup2(saved, 2);
      ::close(saved);
    }
  }
};

// A window system that turns a connection away now and then (a loaded X server) is asked again, a few times
// and briefly: a display that is not there at all costs the start CONNECTION_TRIES - 1 pauses.
constexpr int CONNECTION_TRIES = 4;
constexpr int FIRST_RETRY_MILLISECONDS = 50;

// A window system that the environment names: SDL's driver for it and the display it is to reach.
struct WindowSystem {
  const char* driver;
  std::string display;
};

std::vector<WindowSystem> window_systems_named() {
  std::vector<WindowSystem> systems;
  for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
    const char* display = std::getenv(variable);
    if (display && *display) systems.push_back({driver, display});
  }
  return systems;
}

// Starts SDL's video on one of `systems`, and on nothing else: SDL would otherwise settle for its offscreen or
// dummy driver, a window nobody sees. Standard error carries none of the libraries' complaints meanwhile.
bool start_window_system(const std::vector<WindowSystem>& systems) {
  QuietStandardError quiet;
  for (int attempt = 0; attempt < CONNECTION_TRIES; ++attempt) {
    if (attempt > 0) SDL_Delay(static_cast<uint32_t>(FIRST_RETRY_MILLISECONDS << (attempt - 1)));
    for (const WindowSystem& system : systems) {
      // Above the user's own SDL_VIDEODRIVER too, which may name a driver that shows nothing.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, system.driver, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
      const char* started = SDL_GetCurrentVideoDriver();
      if (started && std::strcmp(started, system.driver) == 0) return true;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
  return false;
}

// A name from the environment with its control characters shown as \xHH, so that it cannot drive the terminal.
std::string shown_name(const std::string& name) {
  std::string shown;
  for (char ch : name) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += ch;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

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

// Draws `surface` into the 32-bit `target` with its top left corner at `left`, `top`, each pixel a `scale` x
// `scale` square: every screen row is widened once and copied `scale` times.
void draw_scaled(const Surface& surface, SDL_Surface& target, int left, int top, int scale) {
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = SCREEN_PALETTE[i];
    colours[i] = SDL_MapRGB(target.format, c.red, c.green, c.blue);
  }
  SDL_LockSurface(&target);
  auto* base = static_cast<uint8_t*>(target.pixels);
  const size_t row_bytes = static_cast<size_t>(SCREEN_WIDTH * scale) * 4;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    auto* first = reinterpret_cast<uint32_t*>(base + static_cast<size_t>((top + y * scale) * target.pitch)) + left;
    const uint8_t* source = surface.pixels.data() + static_cast<size_t>(y * SCREEN_WIDTH);
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const uint32_t colour = colours[source[x] & 15];
      for (int k = 0; k < scale; ++k) first[x * scale + k] = colour;
    }
    for (int k = 1; k < scale; ++k) {
      std::memcpy(base + static_cast<size_t>((top + y * scale + k) * target.pitch) + static_cast<size_t>(left) * 4,
                  first, row_bytes);
    }
  }
  SDL_UnlockSurface(&target);
}

}  // namespace

SdlWindow::SdlWindow(Keyboard& keyboard, bool take_keys) : keyboard_(keyboard), take_keys_(take_keys) {}

SdlWindow::~SdlWindow() {
  close();
  stop_beep_when_done(true);
  // Over a broken connection SDL would wait for ever for the window system to confirm what it asks.
  if (!x_connection_broken()) SDL_Quit();
}

bool SdlWindow::available() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // A window system that could not be reached is not tried again (nor named again) in the same run.
  static bool unreachable = false;
  if (unreachable) return false;
  const std::vector<WindowSystem> systems = window_systems_named();
  // Without a window system to talk to there is nothing to probe (and the probes only print complaints).
  if (systems.empty()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface goes to the X server as it is: a GL renderer in software would cost far more memory.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  record_x_errors();  // before SDL's video starts, which keeps it beneath its own handler
  if (start_window_system(systems)) return true;
  unreachable = true;
  std::string names;
  for (const WindowSystem& system : systems) {
    names += (names.empty() ? "« " : " ni « ") + shown_name(system.display) + " »";
  }
  std::fprintf(stderr, "%s\n", to_locale_text(cp850("korandel : impossible d'ouvrir l'affichage " + names)).c_str());
  return false;
}

bool SdlWindow::open(const Surface& surface) {
  close();
  if (!available()) return false;
  int scale = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
  }
  window_ = SDL_CreateWindow("KORANDEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                             SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
  rgba_.assign(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), 0);
  frame_ = SDL_CreateRGBSurfaceWithFormatFrom(rgba_.data(), SCREEN_WIDTH, SCREEN_HEIGHT, 32, SCREEN_WIDTH * 4,
                                              SDL_PIXELFORMAT_ARGB8888);
  if (!frame_ || !SDL_GetWindowSurface(window_)) {
    close();
    return false;
  }
  // Whole pixels at a whole-number scale: each screen pixel becomes a square of equal window pixels.
  SDL_SetSurfaceBlendMode(frame_, SDL_BLENDMODE_NONE);
  // Another client destroying the window shows only among the window system's own events.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  x_connection_ = x_connection_of(window_);
  x_fd_ = x_connection_fd(x_connection_);
  watch_x_window(window_);
  surface_ = &surface;
  hidden_ = false;
  destroyed_ = false;
  SDL_StartTextInput();
  present(true);
  return true;
}

void SdlWindow::close() {
  void* x_connection = x_connection_of(window_);
  if (window_ && !destroyed_) {
    // Text input stops and the pending events are taken while the window still exists, and the X server has
    // carried out what they sent it before the window goes: nothing may be addressed to a destroyed window.
    SDL_StopTextInput();
    SDL_PumpEvents();
    settle_x_requests(x_connection);
  }
  if (frame_) SDL_FreeSurface(frame_);
  if (window_ && !x_connection_broken()) SDL_DestroyWindow(window_);
  // Destroyed by this program: a request that still names it would be a fault of ours, and is reported. One
  // that another client destroyed stays forgotten.
  if (window_ && !destroyed_) watch_x_window(nullptr);
  frame_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  x_connection_ = nullptr;
  x_fd_ = -1;
  // The window system has taken the window away before the process goes on (or ends).
  settle_x_requests(x_connection);
}

void SdlWindow::present(bool force) {
  if (!window_ || !surface_ || destroyed_) return;
  if (!force && surface_->changes == shown_changes_) return;
  SDL_Surface* target_surface = SDL_GetWindowSurface(window_);  // made anew after a resize
  if (!target_surface) return;
  const int width = target_surface->w, height = target_surface->h;
  const int scale = std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
  SDL_Rect target{(width - SCREEN_WIDTH * scale) / 2, (height - SCREEN_HEIGHT * scale) / 2, SCREEN_WIDTH * scale,
                  SCREEN_HEIGHT * scale};
  SDL_FillRect(target_surface, nullptr, SDL_MapRGB(target_surface->format, 0, 0, 0));
  if (target_surface->format->BytesPerPixel == 4 && width >= SCREEN_WIDTH && height >= SCREEN_HEIGHT) {
    draw_scaled(*surface_, *target_surface, target.x, target.y, scale);
  } else {
    // An unusual window format (or a window too small for the screen): SDL converts and scales.
    const SDL_PixelFormat* format = frame_->format;
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      const Rgb& c = SCREEN_PALETTE[i];
      colours[i] = SDL_MapRGB(format, c.red, c.green, c.blue);
    }
    for (size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = colours[surface_->pixels[i] & 15];
    SDL_BlitScaled(frame_, nullptr, target_surface, &target);
  }
  SDL_UpdateWindowSurface(window_);
  shown_changes_ = surface_->changes;
  last_frame_ms_ = SDL_GetTicks();
}

void SdlWindow::refresh() {
  if (!window_) return;
  uint32_t now = SDL_GetTicks();
  if (now - last_frame_ms_ < FRAME_MILLISECONDS) return;
  take_pending();
  present(false);
  last_frame_ms_ = now;
}

void SdlWindow::take_events() {
  if (!window_) return;
  present(false);
  take_all_pending();
  stop_beep_when_done(false);
}

void SdlWindow::take_all_pending() {
  take_pending();
  // Drawing (an exposed window is drawn again at once) reads the events that came meanwhile off the socket
  // into Xlib's queue, where the socket no longer tells of them: they are taken before any wait on it.
  while (window_ && (SDL_PumpEvents(), SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))) take_pending();
}

void SdlWindow::take_pending() {
  if (take_break_signal()) request_break(keyboard_);
  if (!window_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (!destroyed_ && x_window_lost()) note_destroyed();
}

void SdlWindow::note_destroyed() {
  destroyed_ = true;
  end_by_closing();
}

void SdlWindow::block() {
  int timeout_ms = -1;
  if (audio_) timeout_ms = static_cast<int>(std::max<int64_t>(0, int64_t{beep_end_ms_} - SDL_GetTicks()));
  if (x_fd_ >= 0) {
    // Every event already read has been taken (take_all_pending): the socket tells of anything new.
    wait_readable(x_fd_, -1, timeout_ms);
  } else {
    // Another window system: SDL's own wait, woken now and then to look at the signals.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms < 0 ? 200 : std::min(timeout_ms, 200))) handle(event);
  }
  stop_beep_when_done(false);
}

bool SdlWindow::wait_event(Keyboard& keyboard) {
  const uint64_t presses_before = keyboard.presses;
  for (;;) {
    present(false);
    take_all_pending();
    if (keyboard.presses != presses_before) return true;
    if (!window_ || destroyed_ || hidden_) {
      // No window can bring a key any more: the wait ends as a closed window ends it.
      end_by_closing();
      return true;
    }
    block();
  }
}

void SdlWindow::collect_events(Keyboard&) { take_pending(); }

void SdlWindow::end_by_closing() {
  // Closing the window ends the program as Ctrl+Break does, with nobody left to answer a prompt.
  keyboard_.nobody_at_keyboard = true;
  keyboard_.window_closed = true;
  request_break(keyboard_);
  if (window_ && !destroyed_ && !hidden_) SDL_HideWindow(window_);
  hidden_ = true;
}

void SdlWindow::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_SYSWMEVENT:
      if (x_window_destroyed(event, window_)) {
        forget_x_window();  // SDL's clean-up still names it: those errors are expected
        note_destroyed();
      }
      break;
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      if (event.type == SDL_QUIT || event.window.event == SDL_WINDOWEVENT_CLOSE) {
        end_by_closing();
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
  if (audio_failed_) {
    // No sound here: the bell of the terminal the program was started from, if there is one.
    if (isatty(2) == 1) {
      ssize_t ignored = write(2, "\a", 1);
      (void)ignored;
    }
    return;
  }
  if (!audio_) {
    {
      // The sound libraries tell on standard error of every device they tried and could not open: the
      // program's own messages are the only ones there.
      QuietStandardError quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = BEEP_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (!audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      }
    }
    if (!audio_) {
      audio_failed_ = true;
      return beep();
    }
    SDL_PauseAudioDevice(audio_, 0);
  }
  if (SDL_GetQueuedAudioSize(audio_) > 0) return;
  std::vector<int16_t> tone(BEEP_RATE / 8);  // an eighth of a second of a square wave at 880 Hz
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i * 880 * 2 / BEEP_RATE) % 2 ? 6000 : -6000;
  SDL_QueueAudio(audio_, tone.data(), static_cast<uint32_t>(tone.size() * sizeof(int16_t)));
  // A little past the tone's end, for the device's own buffer.
  beep_end_ms_ = SDL_GetTicks() + 1000 * static_cast<uint32_t>(tone.size()) / BEEP_RATE + 100;
}

void SdlWindow::stop_beep_when_done(bool now) {
  if (!audio_) return;
  if (!now && static_cast<int32_t>(SDL_GetTicks() - beep_end_ms_) < 0) return;
  // The sound system's threads wake many times a second even in silence: it is let go between beeps.
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
