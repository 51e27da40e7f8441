// Child processes of the tests: every one is waited for with a deadline and killed when it overstays, so that
// one hang fails its own test with a message instead of eating the whole run.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

/// How long a test waits for a tool (xdotool, xwd, tmux, convert, gzip) before killing it.
constexpr double TOOL_DEADLINE_SECONDS = 20;
/// How long a test waits for a run of korandel: a whole build with time to spare, within the test's own limit.
constexpr double PROGRAM_DEADLINE_SECONDS = 90;

struct ChildRun {
  int status = -1;         // exit status, or 128 + signal
  bool timed_out = false;  // killed at the deadline
  std::string standard_output;
  std::string standard_error;
};

/// Puts the process `pid` (just forked) at the head of a process group of its own and has that group killed
/// when the test process ends, however it ends: normally, on a failed assertion, or killed at its time limit.
/// A guard process started on the first call kills every group still on its list once the test process is
/// gone, so nothing the tests started stays behind. Call it in both the parent and the child after fork.
void lead_own_process_group(pid_t pid);

/// Takes a process group off the guard's list: it has been killed and reaped.
void forget_process_group(pid_t pid);

/// Kills the group that `pid` leads and then `pid` itself, reaps `pid` and takes the group off the guard's list.
/// Its status (exit status, or 128 + signal).
int kill_process_group(pid_t pid);

/// Runs `argv` (argv[0] a path) in `directory` with standard input from the file `input_path` and `environment`
/// ("NAME=value" strings) as its whole environment; collects both output streams. The child leads a process
/// group of its own, so that at the deadline the pipelines it started are killed with it. `in_child`, when
/// given, runs in the child just before the program starts (to set a resource limit, say).
ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory, const std::string& input_path,
                   const std::vector<std::string>& environment, double deadline_seconds,
                   const std::function<void()>& in_child = nullptr);

/// Waits up to `seconds` for child `pid` to end and reaps it; its status (exit status, or 128 + signal), or -1
/// when it is still running. The child is left running then.
int wait_for_child(pid_t pid, double seconds);

/// Waits as wait_for_child does; a child still running at the deadline is killed with its process group and
/// reaped, and `timed_out` is set.
int wait_or_kill(pid_t pid, double seconds, bool& timed_out);

/// The environment of the test process as "NAME=value" strings.
std::vector<std::string> current_environment();

/// True when `path` is an executable file.
bool is_installed(const std::string& path);
