/*
 * Keeps X protocol errors from ending the program. The installed handler prints each error on
 * standard error and returns. Errors naming the watched window, once it is lost, are dropped
 * without a word. The file-level flags are shared between these handlers, which Xlib calls, and
 * the query functions called from the event loop. A broken connection only sets a flag, which
 * x_window_lost and x_connection_broken read.
 */
#include "platform/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

int errors_recorded = 0;
XID watched_window = 0;
bool watched_lost = false;
bool connection_lost = false;
// Once set, every later error naming this resource is swallowed; watch_x_window(nullptr) leaves it
// set, so SDL's clean-up naming the lost window stays quiet.
XID forgotten_window = 0;

XID x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // 0 when the window is not on X; the handler then matches no watched window.
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

int record_x_error(::Display* connection, XErrorEvent* error) {
  if (forgotten_window != 0 && error->resourceid == forgotten_window) return 0;
  // Only BadWindow and BadDrawable mean the window is gone; other errors naming it are still
  // counted and printed.
  if (watched_window != 0 && error->resourceid == watched_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    forgotten_window = watched_window;
    watched_lost = true;
    return 0;
  }
  ++errors_recorded;
  // Zero-filled so the text stays terminated if XGetErrorText writes nothing.
  char text[160] = {};
  XGetErrorText(connection, error->error_code, text, sizeof text);
  std::fprintf(stderr, "korandel: X Error %s (request %d.%d, resource 0x%lx) ignored\n", text,
               int{error->request_code}, int{error->minor_code}, error->resourceid);
  return 0;
}

// The connection broke (the window system killed the client, or went away): noted, not said, and not the end of
// the process, which Xlib's own handlers would make it with status 1.
int note_lost_connection(::Display*) {
  connection_lost = true;
  return 0;
}

void carry_on_without_connection(::Display*, void*) { connection_lost = true; }

}  // namespace

void record_x_errors() {
  XSetErrorHandler(record_x_error);
  XSetIOErrorHandler(note_lost_connection);
}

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

int x_connection_fd(void* connection) {
  return connection ? ConnectionNumber(static_cast<::Display*>(connection)) : -1;
}

bool x_window_destroyed(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  const XID id = x_window_of(window);
  return x_event.type == DestroyNotify && id != 0 && x_event.xdestroywindow.window == id;
}

void watch_x_window(SDL_Window* window) {
  watched_window = x_window_of(window);
  watched_lost = false;
  if (::Display* connection = static_cast<::Display*>(x_connection_of(window))) {
    XSetIOErrorHandler(note_lost_connection);
    // After note_lost_connection returns, Xlib calls this instead of exiting, for the watched
    // window's connection only.
    XSetIOErrorExitHandler(connection, carry_on_without_connection, nullptr);
  }
}

bool x_window_lost() { return watched_lost || connection_lost; }

bool x_connection_broken() { return connection_lost; }

// Used when a DestroyNotify comes before any error, so later errors naming the window are silent
// as well.
void forget_x_window() {
  forgotten_window = watched_window;
  watched_lost = true;
}
