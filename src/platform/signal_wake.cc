/*
 * Turns SIGINT into a break request without ending the process: the handler sets an atomic flag
 * and writes a byte into a non-blocking pipe, and wait_readable polls that pipe beside the
 * caller's descriptors, so a wait ends at once. After waking, callers read the flag through
 * take_break_signal.
 */
#include "platform/signal_wake.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

std::atomic<bool> break_signalled{false};
int wake_pipe[2] = {-1, -1};

void on_interrupt(int) {
  break_signalled = true;
  wake_from_signal();
}

}  // namespace

void wake_from_signal() {
  // The interrupted code may read errno right after the handler returns, and write can change it.
  const int saved_errno = errno;
  if (wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(wake_pipe[1], &byte, 1);  // a full pipe is awake already
    (void)ignored;
  }
  errno = saved_errno;
}

void install_break_signal() {
  // If pipe2 fails, both ends stay -1: wakes write nothing and poll skips the pipe.
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool take_break_signal() { return break_signalled.exchange(false); }

int signal_wake_fd() { return wake_pipe[0]; }

void drain_signal_wakes() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

int wait_readable(int fd, int other_fd, int timeout_ms) {
  pollfd requests[3] = {{fd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}, {other_fd, POLLIN, 0}};
  int ready = poll(requests, 3, timeout_ms);  // negative descriptors are skipped by poll itself
  // An interrupted poll counts as "not readable", so the caller loops and checks the break flag.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (requests[1].revents != 0) drain_signal_wakes();
  return fd >= 0 && requests[0].revents != 0 ? 1 : 0;
}
