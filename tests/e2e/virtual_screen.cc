#include "e2e/virtual_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "e2e/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long Xvfb may take to start, and to go.
constexpr double SERVER_DEADLINE_SECONDS = 20;

// Starts argv with DISPLAY set; its standard output goes to the pseudo-terminal `terminal_name` when one is
// given, else to output_prefix.out.
pid_t spawn(const std::vector<std::string>& argv, const std::string& directory, const std::string& display,
            const std::string& output_prefix, const std::string& terminal_name = "", int input = -1) {
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    std::string out_path = !terminal_name.empty() ? terminal_name
                           : output_prefix.empty() ? "/dev/null"
                                                   : output_prefix + ".out";
    std::string err_path = output_prefix.empty() ? "/dev/null" : output_prefix + ".err";
    int out = open(out_path.c_str(), terminal_name.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_NOCTTY, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  lead_own_process_group(child);
  return child;
}

// X protocol errors of the test's own requests are collected here instead of ending the test process, as
// Xlib's default handler would.
std::string* x_errors = nullptr;

int record_x_error(::Display* x, XErrorEvent* error) {
  char text[160] = {};
  XGetErrorText(x, error->error_code, text, sizeof text);
  std::ostringstream out;
  out << "X error " << text << " (request " << int{error->request_code} << ", resource 0x" << std::hex
      << error->resourceid << ")";
  if (x_errors) *x_errors += (x_errors->empty() ? "" : "; ") + out.str();
  return 0;
}

// Any non-black pixel: the program has drawn into the window.
bool shows_something(const Screenshot& shot) {
  for (uint8_t component : shot.rgb) {
    if (component != 0) return true;
  }
  return false;
}

}  // namespace

bool virtual_screen_tools_available() { return missing_tools({KORANDEL_WINDOW_TOOLS}).empty(); }

VirtualScreen::VirtualScreen(int width, int height, const std::string& auth_file) {
  // Xvfb picks a free display itself and tells its number through a pipe, so parallel tests never share one.
  int ready[2];
  if (pipe(ready) != 0) return;
  server = fork();
  if (server == 0) {
    setpgid(0, 0);
    close(ready[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(ready[1]);
    std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -br: a black root, so that a window nothing has been drawn into yet reads as black.
    std::vector<const char*> args = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(),
                                     "-nolisten", "tcp", "-noreset", "-br"};
    if (!auth_file.empty()) args.insert(args.end(), {"-auth", auth_file.c_str()});
    args.push_back(nullptr);
    execv(args[0], const_cast<char* const*>(args.data()));
    _exit(127);
  }
  lead_own_process_group(server);
  close(ready[1]);
  std::string number;
  const auto until = Clock::now() + std::chrono::duration<double>(SERVER_DEADLINE_SECONDS);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      number.clear();
      break;
    }
    pollfd request{ready[0], POLLIN, 0};
    if (poll(&request, 1, static_cast<int>(left)) <= 0) continue;
    char ch = 0;
    if (read(ready[0], &ch, 1) != 1) break;
    if (ch == '\n') break;
    number += ch;
  }
  close(ready[0]);
  if (!number.empty()) display = ":" + number;
}

VirtualScreen::~VirtualScreen() {
  if (server > 0) {
    kill(server, SIGTERM);
    bool timed_out = false;
    wait_or_kill(server, SERVER_DEADLINE_SECONDS, timed_out);
    forget_process_group(server);
  }
}

int Background::wait(double seconds) {
  if (pid <= 0) return status;
  int ended = wait_for_child(pid, seconds);
  if (ended == -1) return -1;
  kill(-pid, SIGKILL);  // what it left running in its group
  forget_process_group(pid);
  pid = -1;
  status = ended;
  return status;
}

bool Background::running() { return pid > 0 && wait(0) == -1; }

Background::~Background() {
  // The process and whatever it started (gdb's shell commands, say), whether the test passed or not.
  if (pid > 0) kill_process_group(pid);
  if (terminal >= 0) close(terminal);
  if (keys >= 0) close(keys);
}

bool Background::type(const std::string& text) {
  if (keys < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(keys, text.data() + done, text.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

Background start_korandel_on(const VirtualScreen& screen, const std::string& directory, ProgramOutput output,
                             ProgramInput input) {
  Background program;
  int input_end = -1;
  if (input == ProgramInput::pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return program;
    program.keys = ends[1];
    input_end = ends[0];
  }
  std::string terminal_name;
  if (output == ProgramOutput::terminal) {
    program.terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (program.terminal < 0 || grantpt(program.terminal) != 0 || unlockpt(program.terminal) != 0) return program;
    // Nobody reads it: with a window, the program writes its reports there only when the output is redirected.
    terminal_name = ptsname(program.terminal);
  }
  program.pid = spawn({korandel_binary()}, directory, screen.display, directory + "/korandel", terminal_name, input_end);
  if (input_end >= 0) close(input_end);
  return program;
}

Background start_on(const VirtualScreen& screen, const std::vector<std::string>& argv, const std::string& directory,
                    const std::string& output_prefix) {
  Background started;
  started.pid = spawn(argv, directory, screen.display, output_prefix);
  return started;
}

Background start_in_background(const std::vector<std::string>& argv, const std::string& directory,
                               const std::string& output_prefix) {
  Background started;
  started.pid = spawn(argv, directory, "", output_prefix);
  return started;
}

std::string run_on(const VirtualScreen& screen, const std::string& command) {
  TemporaryDirectory here;
  ProgramRun run =
      run_program({"/bin/sh", "-c", command}, here.path, "", {{"DISPLAY", screen.display}}, TOOL_DEADLINE_SECONDS);
  return run.standard_output;
}

std::vector<std::string> windows_titled(const VirtualScreen& screen, const std::string& title) {
  std::istringstream found(run_on(screen, "xdotool search --name '^" + title + "$' 2>/dev/null"));
  std::vector<std::string> ids;
  for (std::string id; found >> id;) ids.push_back(id);
  return ids;
}

std::string wait_for_window(const VirtualScreen& screen, const std::string& title, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    const std::vector<std::string> ids = windows_titled(screen, title);
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
      if (shows_something(capture_window(screen, *id))) return *id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

Screenshot capture_window(const VirtualScreen& screen, const std::string& window) {
  std::string ppm = run_on(screen, "xwd -silent -id " + window + " | /usr/bin/convert xwd:- -depth 8 ppm:-");
  Screenshot shot;
  // P6 <width> <height> <maxval> <raster>, with comments ("# ...") allowed between the fields.
  size_t at = 0;
  auto field = [&]() -> int {
    for (;;) {
      while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
      if (at < ppm.size() && ppm[at] == '#') {
        while (at < ppm.size() && ppm[at] != '\n') ++at;
        continue;
      }
      break;
    }
    size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    return start < at ? std::atoi(ppm.substr(start, at - start).c_str()) : -1;
  };
  if (ppm.compare(0, 2, "P6") != 0) return {};
  at = 2;
  shot.width = field();
  shot.height = field();
  if (field() != 255 || shot.width <= 0 || shot.height <= 0) return {};
  size_t start = at + 1;
  size_t size = static_cast<size_t>(shot.width * shot.height * 3);
  if (ppm.size() < start + size) return {};
  shot.rgb.assign(ppm.begin() + static_cast<long>(start), ppm.begin() + static_cast<long>(start + size));
  return shot;
}

namespace {

// Sends what `request` asks on a connection of the test's own to the server of `screen`, and waits for the
// server's answer: "" when it went through, otherwise the X errors it met (or that there was no connection).
std::string request_on_own_connection(const VirtualScreen& screen, const std::function<void(::Display*)>& request) {
  ::Display* x = XOpenDisplay(screen.display.c_str());
  if (!x) return "no connection to the X server " + screen.display;
  std::string errors;
  x_errors = &errors;
  auto previous = XSetErrorHandler(record_x_error);
  request(x);
  XSync(x, False);  // the server's answer to the request, an error included, arrives before the handler goes
  XSetErrorHandler(previous);
  x_errors = nullptr;
  XCloseDisplay(x);
  return errors;
}

}  // namespace

std::string destroy_window(const VirtualScreen& screen, const std::string& window) {
  return request_on_own_connection(screen, [&](::Display* x) { XDestroyWindow(x, std::stoul(window)); });
}

std::string kill_window_client(const VirtualScreen& screen, const std::string& window) {
  return request_on_own_connection(screen, [&](::Display* x) { XKillClient(x, std::stoul(window)); });
}

std::string request_window_close(const VirtualScreen& screen, const std::string& window) {
  // What a window manager does when the user clicks the close button.
  return request_on_own_connection(screen, [&](::Display* x) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  });
}
