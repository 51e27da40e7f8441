#include "e2e/virtual_screen.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "e2e/run_program.h"

namespace {

bool installed(const char* path) { return access(path, X_OK) == 0; }

pid_t spawn(const std::vector<std::string>& argv, const std::string& directory, const std::string& display,
            const std::string& output_prefix) {
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    std::string out_path = output_prefix.empty() ? "/dev/null" : output_prefix + ".out";
    std::string err_path = output_prefix.empty() ? "/dev/null" : output_prefix + ".err";
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  return child;
}

}  // namespace

bool virtual_screen_tools_available() {
  return installed("/usr/bin/Xvfb") && installed("/usr/bin/xdotool") && installed("/usr/bin/xwd") &&
         installed("/usr/bin/convert");
}

VirtualScreen::VirtualScreen(int width, int height) {
  // Xvfb picks a free display itself and tells its number through a pipe, so parallel tests never share one.
  int ready[2];
  if (pipe(ready) != 0) return;
  server = fork();
  if (server == 0) {
    close(ready[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(ready[1]);
    std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char ch = 0;
  while (read(ready[0], &ch, 1) == 1 && ch != '\n') number += ch;
  close(ready[0]);
  if (!number.empty()) display = ":" + number;
}

VirtualScreen::~VirtualScreen() {
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
}

int Background::wait(double seconds) {
  if (pid <= 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

Background::~Background() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

Background start_korandel_on(const VirtualScreen& screen, const std::string& directory) {
  Background program;
  program.pid = spawn({korandel_binary()}, directory, screen.display, directory + "/korandel");
  return program;
}

std::string run_on(const VirtualScreen& screen, const std::string& command) {
  TemporaryDirectory here;
  ProgramRun run = run_program({"/bin/sh", "-c", command}, here.path, "", {{"DISPLAY", screen.display}});
  return run.standard_output;
}

std::string wait_for_window(const VirtualScreen& screen, const std::string& title, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::string found = run_on(screen, "xdotool search --name '^" + title + "$' 2>/dev/null | head -n 1");
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    if (!found.empty()) return found;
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

void request_window_close(const VirtualScreen& screen, const std::string& window) {
  // What a window manager does when the user clicks the close button.
  ::Display* x = XOpenDisplay(screen.display.c_str());
  if (!x) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}
