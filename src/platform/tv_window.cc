// The picture viewer's window: SDL2, the window's own surface, the picture scaled to fit with a black border;
// closed or destroyed by another client it ends as the dialogue's window does, without a word from the window system.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "platform/picture_viewer.h"
#include "platform/sdl_window.h"
#include "platform/signal_wake.h"
#include "platform/x_errors.h"

namespace {

// The picture's pixels as an SDL surface of the window's format, made again whenever the picture changes.
SDL_Surface* surface_of(const std::vector<uint8_t>& rgb, int width, int height, const SDL_PixelFormat* format) {
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgb.data()), width, height, 24,
                                                           width * 3, SDL_PIXELFORMAT_RGB24);
  if (!source) return nullptr;
  SDL_Surface* converted = SDL_ConvertSurface(source, format, 0);
  SDL_FreeSurface(source);
  return converted;
}

void present(SDL_Window* window, SDL_Surface* picture) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen || !picture) return;
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  const FittedRectangle fitted = fit_picture(picture->w, picture->h, screen->w, screen->h);
  SDL_Rect target{fitted.x, fitted.y, fitted.width, fitted.height};
  SDL_BlitScaled(picture, nullptr, screen, &target);
  SDL_UpdateWindowSurface(window);
}

// The key a window event stands for, 0 for none: characters from text input (whatever the keyboard's layout),
// Esc from its key.
uint16_t key_of(const SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) {
    const auto first = static_cast<unsigned char>(event.text.text[0]);
    return first < 0x80 && event.text.text[1] == 0 ? first : 0;
  }
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return KEY_ESCAPE;
  return 0;
}

}  // namespace

FittedRectangle fit_picture(int width, int height, int space_width, int space_height) {
  FittedRectangle fitted;
  if (static_cast<int64_t>(space_width) * height <= static_cast<int64_t>(space_height) * width) {
    fitted.width = space_width;
    fitted.height = static_cast<int>(static_cast<int64_t>(space_width) * height / width);
  } else {
    fitted.height = space_height;
    fitted.width = static_cast<int>(static_cast<int64_t>(space_height) * width / height);
  }
  fitted.x = (space_width - fitted.width) / 2;
  fitted.y = (space_height - fitted.height) / 2;
  return fitted;
}

ViewEnd view_in_window(int width, int height, const ViewerHooks& hooks) {
  if (!SdlWindow::available()) return ViewEnd::not_shown;
  // SIGINT wakes the wait below and interrupts the view, the window put away first.
  install_break_signal();
  // The window is the picture's size, or as much of it as the desktop holds.
  int window_width = width, window_height = height;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const FittedRectangle fitted = fit_picture(width, height, std::min(width, usable.w), std::min(height, usable.h));
    window_width = fitted.width;
    window_height = fitted.height;
  }
  SDL_Window* window = SDL_CreateWindow("korandel show", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
                                        window_height, SDL_WINDOW_RESIZABLE);
  if (!window) return ViewEnd::not_shown;
  // Another client destroying the window shows only among the window system's own events, and its requests
  // that still name the window are expected, not reported.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  void* x_connection = x_connection_of(window);
  const int x_fd = x_connection_fd(x_connection);
  watch_x_window(window);
  bool destroyed = false;
  SDL_Surface* picture = nullptr;
  auto make_picture = [&] {
    if (picture) SDL_FreeSurface(picture);
    SDL_Surface* screen = destroyed ? nullptr : SDL_GetWindowSurface(window);
    picture = screen ? surface_of(hooks.picture(), width, height, screen->format) : nullptr;
  };
  auto show = [&] {
    if (!destroyed) present(window, picture);
  };
  make_picture();
  show();
  ViewEnd end = ViewEnd::not_shown;  // not ended yet
  auto handle = [&](const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && x_window_destroyed(event, window)) {
      forget_x_window();
      destroyed = true;
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      end = ViewEnd::ended;
    } else if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                                 event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      make_picture();  // a new window surface may have another format
      show();
    } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_c && (event.key.keysym.mod & KMOD_CTRL)) {
      end = ViewEnd::interrupted;
    } else if (const uint16_t key = key_of(event); key != 0) {
      switch (hooks.take_key(key)) {
        case KeyEffect::end: end = ViewEnd::ended; break;
        case KeyEffect::redraw:
          make_picture();
          show();
          break;
        case KeyEffect::nothing: break;
      }
    }
  };
  while (end == ViewEnd::not_shown) {
    // Every event that has come is taken, those that drawing read off the socket into Xlib's queue included,
    // before the wait on the socket, which tells only of new ones.
    SDL_Event event;
    while (end == ViewEnd::not_shown && SDL_PollEvent(&event)) handle(event);
    if (x_window_lost()) destroyed = true;
    if (take_break_signal()) end = ViewEnd::interrupted;
    // A window destroyed by another client ends the view as closing it does.
    if (destroyed && end == ViewEnd::not_shown) end = ViewEnd::ended;
    if (end != ViewEnd::not_shown) break;
    if (x_fd >= 0) {
      wait_readable(x_fd, -1, -1);
    } else if (SDL_WaitEventTimeout(&event, 200)) {
      // Another window system: SDL's own wait, woken now and then to look at the signals.
      handle(event);
    }
  }
  if (picture) SDL_FreeSurface(picture);
  if (!destroyed) {
    // Nothing may be addressed to the window once it is gone: what was sent to it is carried out first.
    SDL_PumpEvents();
    settle_x_requests(x_connection);
  }
  // Over a broken connection SDL would wait for ever for the window system to confirm.
  if (!x_connection_broken()) SDL_DestroyWindow(window);
  if (!destroyed) watch_x_window(nullptr);
  settle_x_requests(x_connection);
  return end;
}
