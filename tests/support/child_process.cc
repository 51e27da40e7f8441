#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
int process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// The writing end of the pipe to the guard process, -1 until the guard is started. The guard reads lines
// "+PGID" and "-PGID" and, once every writer is gone (the test process has ended, however), kills the groups
// still listed. Only the test process holds the writing end: it is closed on exec in every child.
int guard_pipe = -1;

void run_guard(int commands) {
  setsid();  // out of the test's own group and session, which a time limit may kill whole
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  std::vector<pid_t> groups;
  std::string line;
  char ch = 0;
  for (;;) {
    ssize_t got = read(commands, &ch, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (ch != '\n') {
      line += ch;
      continue;
    }
    const pid_t group = static_cast<pid_t>(std::atol(line.c_str() + 1));
    if (line[0] == '+') {
      groups.push_back(group);
    } else {
      groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
    }
    line.clear();
  }
  for (pid_t group : groups) kill(-group, SIGKILL);
  _exit(0);
}

void tell_guard(char what, pid_t group) {
  if (guard_pipe < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    const pid_t guard = fork();
    if (guard == 0) {
      close(ends[1]);
      run_guard(ends[0]);
    }
    close(ends[0]);
    if (guard < 0) {
      close(ends[1]);
      return;
    }
    guard_pipe = ends[1];
  }
  const std::string line = what + std::to_string(group) + "\n";
  ssize_t wrote = write(guard_pipe, line.data(), line.size());
  (void)wrote;  // a guard that is gone cannot be helped; the test's own clean-up still runs
}

}  // namespace

void lead_own_process_group(pid_t pid) {
  if (pid <= 0) return;
  setpgid(pid, pid);
  if (pid != getpid()) tell_guard('+', pid);
}

void forget_process_group(pid_t pid) {
  if (pid > 0) tell_guard('-', pid);
}

int kill_process_group(pid_t pid) {
  if (pid <= 0) return -1;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int wait_status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
  }
  forget_process_group(pid);
  return got == pid ? status_of(wait_status) : -1;
}

int wait_for_child(pid_t pid, double seconds) {
  if (pid <= 0) return -1;
  const auto until = Clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
  const int ended = process_descriptor(pid);
  for (;;) {
    int wait_status = 0;
    pid_t got = waitpid(pid, &wait_status, WNOHANG);
    if (got == pid) {
      if (ended >= 0) close(ended);
      return status_of(wait_status);
    }
    if (got < 0 && errno != EINTR) {  // not our child, or reaped already
      if (ended >= 0) close(ended);
      return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    if (ended >= 0) {
      pollfd request{ended, POLLIN, 0};
      poll(&request, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
    }
  }
  if (ended >= 0) close(ended);
  return -1;
}

int wait_or_kill(pid_t pid, double seconds, bool& timed_out) {
  timed_out = false;
  if (pid <= 0) return -1;
  int status = wait_for_child(pid, seconds);
  if (status != -1) return status;
  timed_out = true;
  return kill_process_group(pid);
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) entries.emplace_back(*e);
  return entries;
}

bool is_installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory, const std::string& input_path,
                   const std::vector<std::string>& environment, double deadline_seconds,
                   const std::function<void()>& in_child) {
  ChildRun run;
  std::string io = (std::filesystem::temp_directory_path() / "korandel-child-XXXXXX").string();
  if (!mkdtemp(io.data())) {
    run.standard_error = "the test could not make a directory for the child's output";
    return run;
  }
  const std::string out_path = io + "/stdout", err_path = io + "/stderr";

  std::vector<char*> args, envs;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    int in = open(input_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    if (in_child) in_child();
    execve(args[0], args.data(), envs.data());
    _exit(127);
  }
  if (child > 0) {
    // Also here, so that a kill at the deadline cannot come before the child's own call.
    lead_own_process_group(child);
    run.status = wait_or_kill(child, deadline_seconds, run.timed_out);
    // What the child left running in its group (a pipeline's other half, a shell's background job) goes too.
    kill(-child, SIGKILL);
    forget_process_group(child);
  }
  run.standard_output = whole_file(out_path);
  run.standard_error = whole_file(err_path);
  if (run.timed_out) {
    run.standard_error += "\n[" + argv[0] + " was killed: still running after " + std::to_string(deadline_seconds) +
                          " s]\n";
  }
  std::error_code ignored;
  std::filesystem::remove_all(io, ignored);
  return run;
}
