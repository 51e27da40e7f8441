#include "platform/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

int errors_recorded = 0;

int record_x_error(::Display* connection, XErrorEvent* error) {
  ++errors_recorded;
  char text[160] = {};
  XGetErrorText(connection, error->error_code, text, sizeof text);
  std::fprintf(stderr, "korandel: X Error %s (request %d.%d, resource 0x%lx) ignored\n", text,
               int{error->request_code}, int{error->minor_code}, error->resourceid);
  return 0;
}

}  // namespace

void record_x_errors() { XSetErrorHandler(record_x_error); }

int recorded_x_errors() { return errors_recorded; }

void* x_connection_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

void settle_x_requests(void* connection) {
  if (connection) XSync(static_cast<::Display*>(connection), False);
}
