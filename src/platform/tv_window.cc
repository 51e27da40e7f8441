// The picture viewer's window: SDL2, the window's own surface, the picture scaled to fit with a black border.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "console/keyboard.h"
#include "platform/picture_viewer.h"
#include "platform/sdl_window.h"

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

bool view_in_window(int width, int height, const ViewerHooks& hooks) {
  if (!SdlWindow::available()) return false;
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
  if (!window) return false;
  SDL_Surface* picture = nullptr;
  auto make_picture = [&] {
    if (picture) SDL_FreeSurface(picture);
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    picture = screen ? surface_of(hooks.picture(), width, height, screen->format) : nullptr;
  };
  make_picture();
  present(window, picture);
  bool ended = false;
  SDL_Event event;
  while (!ended && SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT) {
      const auto what = event.window.event;
      if (what == SDL_WINDOWEVENT_CLOSE) break;
      if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED) {
        make_picture();  // a new window surface may have another format
        present(window, picture);
      }
      continue;
    }
    const uint16_t key = key_of(event);
    if (key == 0) continue;
    switch (hooks.take_key(key)) {
      case KeyEffect::end: ended = true; break;
      case KeyEffect::redraw:
        make_picture();
        present(window, picture);
        break;
      case KeyEffect::nothing: break;
    }
  }
  if (picture) SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  return true;
}
