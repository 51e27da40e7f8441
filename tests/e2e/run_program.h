// Runs the real korandel binary as a user's script would: keyboard input redirected from a file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

/// The korandel executable built beside the tests.
std::string korandel_binary();

/// The end of a run: status (exit status, or 128 + signal), whether it was killed at its deadline, and both
/// output streams (a kill at the deadline is noted at the end of standard_error).
using ProgramRun = ChildRun;

/// Runs `argv` in `directory` with `input` as its standard input (a regular file) and the environment of the
/// test without DISPLAY and WAYLAND_DISPLAY, plus `environment`; waits for it, up to `deadline_seconds` (then
/// it is killed), and collects its output.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                       const std::map<std::string, std::string>& environment = {},
                       double deadline_seconds = PROGRAM_DEADLINE_SECONDS);

/// Runs `argv` as run_program does, but with standard input read from the file at `input_path` (such as /dev/null).
ProgramRun run_program_from(const std::vector<std::string>& argv, const std::string& directory,
                            const std::string& input_path, const std::map<std::string, std::string>& environment = {},
                            double deadline_seconds = PROGRAM_DEADLINE_SECONDS);

/// The environment run_program gives its child: the test's own without DISPLAY and WAYLAND_DISPLAY, with
/// `environment` added or replacing.
std::vector<std::string> program_environment(const std::map<std::string, std::string>& environment);

/// Runs korandel in `directory` with `keys` as its redirected keyboard input.
ProgramRun run_korandel(const std::string& directory, const std::string& keys);

/// Runs korandel as run_korandel does, with no file it writes allowed to grow past `file_bytes` bytes (the
/// file-size limit of the process, with SIGXFSZ at its default action, which korandel must set aside so that
/// the write fails instead): a disk that fills up.
ProgramRun run_korandel_with_file_size_limit(const std::string& directory, const std::string& keys, long file_bytes);

/// A fresh empty directory under the system's temporary directory, removed when the object goes.
struct TemporaryDirectory {
  std::string path;
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  /// path + "/" + name
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

/// The whole content of a file ("" when it does not exist).
std::string read_file(const std::string& path);
/// Writes `bytes` to `path`, replacing it.
void write_file(const std::string& path, const std::string& bytes);
/// True when `path` exists.
bool file_exists(const std::string& path);
