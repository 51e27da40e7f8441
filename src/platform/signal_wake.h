// Signals as events: a handled signal notes itself and writes a byte into a pipe, so that a wait for keys that
// watches the pipe wakes at once instead of looking at a flag on a timer.
#pragma once

/// Makes SIGINT (Ctrl+C typed at the terminal that started the program, or `kill -INT`) a break request instead
/// of the end of the process, and opens the wake pipe. Safe to call more than once.
void install_break_signal();

/// Takes a break request noted by the signal handler; true when there was one.
bool take_break_signal();

/// The reading end of the wake pipe, readable after any handled signal; -1 before install_break_signal.
int signal_wake_fd();

/// Empties the wake pipe; the notes themselves are taken by their own procedures.
void drain_signal_wakes();

/// Writes one byte into the wake pipe. Async-signal-safe: for the handlers of other signals.
void wake_from_signal();

/// Waits until `fd` (ignored when negative), the wake pipe or `other_fd` (ignored when negative) is readable,
/// or `timeout_ms` passes (-1: no limit). Returns the poll() result for `fd` alone: 1 readable (or hung up),
/// 0 not, -1 an error other than an interruption.
int wait_readable(int fd, int other_fd, int timeout_ms);
