// The X connections underneath the SDL window: protocol errors are recorded and survived, never the end of the
// program (Xlib's own handler would exit with status 1 and lose the program's status), and requests can be
// waited for.
#pragma once

struct SDL_Window;
union SDL_Event;

/// Installs the handler that records X protocol errors on standard error and carries on. Call it before SDL
/// starts its video: SDL then keeps it beneath its own handler and puts it back, not Xlib's, when it quits.
void record_x_errors();

/// How many X protocol errors have been recorded.
int recorded_x_errors();

/// The X connection of `window`, or nullptr when the window is not on X.
void* x_connection_of(SDL_Window* window);

/// Waits until the X server has carried out every request sent on `connection` so far; nothing for nullptr.
void settle_x_requests(void* connection);

/// The descriptor of `connection`'s socket, readable when the X server has sent something; -1 for nullptr.
int x_connection_fd(void* connection);

/// True when `event` (a window-system event passed through SDL) tells that another client destroyed `window`.
bool x_window_destroyed(const SDL_Event& event, SDL_Window* window);

/// Watches `window` (nullptr: none): a BadWindow or BadDrawable error naming it means another client destroyed
/// it; it is noted, not reported, and so is every later error naming it (SDL's own clean-up still names it).
/// A broken connection to the window system (the client killed) loses the window too, without a word and
/// without ending the process.
void watch_x_window(SDL_Window* window);

/// True when the watched window turned out to be destroyed by another client, or its connection broke; its
/// errors are silent from then on.
bool x_window_lost();

/// True when the connection to the window system broke: nothing can be asked of it any more.
bool x_connection_broken();

/// Notes that the watched window is gone, as x_window_lost() would after an error.
void forget_x_window();
