// The commands that write files, through the real binary, with faults put into their writes by strace --inject
// (a failing write, fsync, link or rename) or by a file-size limit: each fault gives status 2 and one line naming
// the file, leaves every old target as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "support/strace_argv.h"

namespace {

namespace fs = std::filesystem;

// A command that writes files: its arguments, and the files it writes in the order it writes them. A new
// command that writes files gets a row here.
struct WritingCommand {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> targets;
};

const WritingCommand COMMANDS[] = {
    {"build", {"build", "one.bmp", "two.bmp", "eprom.bin"}, {"eprom.bin"}},
    {"decode", {"decode", "source.bin", "out1.bmp", "out2.bmp"}, {"out1.bmp", "out2.bmp"}},
    {"pattern", {"pattern", "circle", "card.bmp"}, {"card.bmp"}},
    {"fit", {"fit", "one.bmp", "fitted.bmp"}, {"fitted.bmp"}},
    {"build_fit", {"build", "--fit", "one.bmp", "two.bmp", "eprom.bin"}, {"eprom.bin"}},
};

// A fault in the writes: strace's injection (with `{last}` standing for the number of the last target's first
// write) or a file-size limit in bytes, and the reason the command must give.
struct WriteFault {
  std::string name;
  std::string injection;
  long file_size_limit;
  std::string reason;
};

const WriteFault FAULTS[] = {
    {"WriteFailsOnAFullDisk", "write:error=ENOSPC:when={last}", 0, "écriture impossible : disque saturé"},
    {"WriteFailsWithAnInputOutputError", "write:error=EIO:when={last}", 0,
     "écriture impossible : erreur d'entrée-sortie"},
    {"FsyncFails", "fsync:error=EIO:when=1", 0, "écriture impossible : erreur d'entrée-sortie"},
    {"LinkFails", "linkat:error=ENOSPC:when=1", 0, "écriture impossible : disque saturé"},
    {"RenameFails", "rename:error=EIO:when=1", 0, "écriture impossible : erreur d'entrée-sortie"},
    {"FileSizeLimit", "", 100000, "écriture impossible : fichier trop grand"},
};

void PrintTo(const WritingCommand& command, std::ostream* stream) { *stream << command.name; }
void PrintTo(const WriteFault& fault, std::ostream* stream) { *stream << fault.name; }

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Two pictures and their image, made once by the real program for every test; "" or a problem.
std::string made_inputs(std::string& directory) {
  static TemporaryDirectory made;
  static std::string problem = [] {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"pattern", "bars", "one.bmp"}, {"pattern", "crosshatch", "two.bmp"},
          {"build", "one.bmp", "two.bmp", "source.bin"}}) {
      std::vector<std::string> argv = {korandel_binary()};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      const ProgramRun run = run_program_from(argv, made.path, "/dev/null");
      if (run.status != 0) return run.standard_error;
    }
    return std::string();
  }();
  directory = made.path;
  return problem;
}

// A fresh directory with the inputs and an old content in every target of `command`.
struct CommandDirectory {
  const WritingCommand& command;
  TemporaryDirectory dir;
  std::map<std::string, std::string> old_targets;

  explicit CommandDirectory(const WritingCommand& writing) : command(writing) {
    std::string inputs;
    const std::string problem = made_inputs(inputs);
    if (!problem.empty()) ADD_FAILURE() << problem;
    for (const auto& entry : fs::directory_iterator(inputs)) {
      fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    for (const std::string& target : command.targets) {
      old_targets[target] = "the old " + target;
      write_file(dir / target, old_targets[target]);
    }
  }

  /// The command's whole command line, korandel first, after `before` (a tracer).
  std::vector<std::string> argv(std::vector<std::string> before = {}) const {
    before.push_back(korandel_binary());
    before.insert(before.end(), command.arguments.begin(), command.arguments.end());
    return before;
  }
};

// The number, counted over all the program's writes, of the write that starts its last target: each target is
// written in one call, into the command's directory. The sanitizers' run-time makes writes of its own (into a
// pipe, to test whether memory may be read), so the targets' writes need not be the first. Found by a run
// traced without a fault, after which the old targets are put back.
std::string last_target_write(const CommandDirectory& files) {
  TemporaryDirectory traces;
  const ProgramRun traced = run_program_from(
      files.argv(strace_argv({"-o", traces / "trace", "-e", "trace=write", "--decode-fds=path", "--"})), files.dir.path,
      "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  for (const auto& [target, old] : files.old_targets) write_file(files.dir / target, old);
  if (traced.status != 0) return "";
  std::istringstream lines(read_file(traces / "trace"));
  size_t writes = 0, into_directory = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("write(", 0) != 0) continue;
    ++writes;
    if (line.find("<" + files.dir.path + "/") != std::string::npos &&
        ++into_directory == files.command.targets.size()) {
      return std::to_string(writes);
    }
  }
  return "";
}

struct WriteFaults : testing::TestWithParam<std::tuple<WritingCommand, WriteFault>> {
  void SetUp() override { ASSERT_TRUE(is_installed(STRACE)) << STRACE << " (Debian package strace) is needed"; }
};

TEST_P(WriteFaults, StatusTwoOneLineTheOldTargetsAndNoTemporaryFile) {
  const auto& [command, fault] = GetParam();
  const CommandDirectory files(command);
  const std::string& dir = files.dir.path;
  const std::set<std::string> names = names_in(dir);
  ProgramRun run;
  if (fault.file_size_limit > 0) {
    // The limit alone: SIGXFSZ keeps its default action, which the program must set aside itself.
    const long limit = fault.file_size_limit;
    run = run_child(files.argv(), dir, "/dev/null", program_environment({{"LC_ALL", "C.UTF-8"}}),
                    PROGRAM_DEADLINE_SECONDS, [limit] {
                      const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                      setrlimit(RLIMIT_FSIZE, &size);
                    });
  } else {
    std::string injection = fault.injection;
    const size_t at = injection.find("{last}");
    if (at != std::string::npos) {
      const std::string number = last_target_write(files);
      ASSERT_NE(number, "") << "no write of the last target in a traced run";
      injection.replace(at, 6, number);
    }
    run = run_program_from(files.argv(strace_argv({"-o", "/dev/null", "--inject=" + injection, "--"})), dir, "/dev/null",
                           {{"LC_ALL", "C.UTF-8"}});
  }
  // The file named is the one being written when the fault came: the last target for its failing write, else
  // the first, whose own write, flush, link or rename fails first.
  const bool last = fault.injection.find("{last}") != std::string::npos;
  const std::string& named = last ? command.targets.back() : command.targets.front();
  EXPECT_EQ(run.status, 2) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, named + " : " + fault.reason + "\n");
  for (const auto& [target, old] : files.old_targets) EXPECT_EQ(read_file(files.dir / target), old) << target;
  EXPECT_EQ(names_in(dir), names);
}

// The system calls of a run that touch the files, in order, as strace names them ("write(3, ...) = 524288").
std::vector<std::string> traced_calls(const std::string& trace) {
  std::vector<std::string> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("write(1,", 0) == 0 || line.rfind("write(2,", 0) == 0 || line.rfind("---", 0) == 0) continue;
    if (line.rfind("+++", 0) == 0) continue;
    calls.push_back(line);
  }
  return calls;
}

// Where the file system has no unnamed files, the new content has a hidden name from its first byte: a kill -9
// before the rename leaves that name, and the next write of the same target removes it.
TEST(WriteWithoutUnnamedFiles, AHiddenNameLeftByAKillIsRemovedByTheNextWrite) {
  ASSERT_TRUE(is_installed(STRACE)) << STRACE << " (Debian package strace) is needed";
  const CommandDirectory files(COMMANDS[0]);
  const std::string& dir = files.dir.path;
  const std::set<std::string> names = names_in(dir);
  // Which of the program's openat calls asks for the unnamed file (libraries open files of their own first).
  const TemporaryDirectory traces;
  const ProgramRun traced = run_program_from(files.argv(strace_argv({"-o", traces / "trace", "-e", "trace=openat", "--"})),
                                             dir, "/dev/null");
  ASSERT_EQ(traced.status, 0) << traced.standard_error;
  const std::vector<std::string> calls = traced_calls(read_file(traces / "trace"));
  const auto unnamed = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.find("O_TMPFILE") != std::string::npos;
  });
  ASSERT_NE(unnamed, calls.end());
  const std::string when = std::to_string(unnamed - calls.begin() + 1);
  write_file(files.dir / "eprom.bin", files.old_targets.at("eprom.bin"));
  // The directory refuses the unnamed file, and the process is killed at the rename of the complete one.
  const ProgramRun killed = run_program_from(
      files.argv(strace_argv({"-o", "/dev/null", "-e", "inject=openat:error=EOPNOTSUPP:when=" + when, "-e",
                         "inject=rename:signal=SIGKILL", "--"})),
      dir, "/dev/null");
  EXPECT_NE(killed.status, 0);
  EXPECT_TRUE(read_file(files.dir / "eprom.bin") == files.old_targets.at("eprom.bin"));
  std::set<std::string> left = names_in(dir);
  for (const std::string& name : names) left.erase(name);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->rfind(".eprom.bin.", 0), 0u) << *left.begin();
  const ProgramRun next = run_program_from(files.argv(), dir, "/dev/null");
  EXPECT_EQ(next.status, 0) << next.standard_error;
  EXPECT_EQ(names_in(dir), names);
}

struct WriteOrder : testing::TestWithParam<WritingCommand> {
  void SetUp() override { ASSERT_TRUE(is_installed(STRACE)) << STRACE << " (Debian package strace) is needed"; }
};

TEST_P(WriteOrder, DataReachesTheDiskBeforeItsNameAndTheNameBeforeTheDirectoryIsFlushed) {
  const WritingCommand& command = GetParam();
  const CommandDirectory files(command);
  const TemporaryDirectory traces;
  const std::string trace_path = traces / "trace";
  const ProgramRun run =
      run_program_from(files.argv(strace_argv({"-o", trace_path, "-e", "trace=openat,write,fsync,linkat,rename,close", "--"})),
                       files.dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  const std::string trace = read_file(trace_path);
  const std::vector<std::string> calls = traced_calls(trace);
  // Past the reading of the inputs: from the first file opened for writing.
  const std::regex unnamed(R"re(openat\(AT_FDCWD, "[^"]*", O_WRONLY\|O_CLOEXEC\|O_TMPFILE, 0600\) = (\d+))re");
  const std::regex written(R"re(write\((\d+), .*\) = (\d+))re");
  const std::regex flushed(R"re(fsync\((\d+)\) += 0)re");
  const std::regex linked(R"re(linkat\(AT_FDCWD, "/proc/self/fd/(\d+)", AT_FDCWD, "([^"]+)", AT_SYMLINK_FOLLOW\) = 0)re");
  const std::regex renamed(R"re(rename\("([^"]+)", "([^"]+)"\) += 0)re");
  const std::regex directory(R"re(openat\(AT_FDCWD, "[^"]*", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = (\d+))re");
  const std::regex closed(R"re(close\((\d+)\) += 0)re");
  std::map<std::string, std::string> file_of_descriptor;  // unnamed files, by descriptor
  std::map<std::string, int> state;                       // 1 written, 2 flushed, 3 named, 4 renamed
  std::map<std::string, std::string> target_of_name;
  std::string open_directory;
  int directories_flushed = 0;
  size_t opened = 0;
  for (const std::string& call : calls) {
    std::smatch m;
    if (std::regex_search(call, m, unnamed)) {
      file_of_descriptor[m[1]] = "file " + std::to_string(++opened);
    } else if (std::regex_match(call, m, written) && file_of_descriptor.count(m[1])) {
      const std::string& file = file_of_descriptor[m[1]];
      EXPECT_LE(state[file], 1) << call;
      state[file] = 1;
    } else if (std::regex_match(call, m, flushed) && file_of_descriptor.count(m[1])) {
      const std::string& file = file_of_descriptor[m[1]];
      EXPECT_EQ(state[file], 1) << "flushed before it was written: " << call;
      state[file] = 2;
    } else if (std::regex_match(call, m, linked)) {
      const std::string& file = file_of_descriptor[m[1]];
      EXPECT_EQ(state[file], 2) << "named before it reached the disk: " << call;
      state[file] = 3;
      target_of_name[m[2]] = file;
    } else if (std::regex_match(call, m, renamed)) {
      ASSERT_TRUE(target_of_name.count(m[1])) << "renamed a file it did not write: " << call;
      const std::string& file = target_of_name[m[1]];
      EXPECT_EQ(state[file], 3) << call;
      state[file] = 4;
      EXPECT_NE(std::find(command.targets.begin(), command.targets.end(), m[2].str()), command.targets.end()) << call;
    } else if (std::regex_search(call, m, directory)) {
      open_directory = m[1];
      file_of_descriptor.erase(open_directory);  // a named file's descriptor, closed and given again
    } else if (std::regex_match(call, m, flushed) && m[1] == open_directory) {
      ++directories_flushed;
    } else if (std::regex_match(call, m, closed)) {
      file_of_descriptor.erase(m[1]);  // the number may be given again to something else
    }
  }
  EXPECT_EQ(opened, command.targets.size());
  for (const auto& [file, reached] : state) EXPECT_EQ(reached, 4) << file;
  EXPECT_EQ(directories_flushed, static_cast<int>(command.targets.size()));
  // A directory is flushed after the rename that changed it, not before.
  EXPECT_LT(trace.find("rename("), trace.find("O_RDONLY|O_CLOEXEC|O_DIRECTORY"));
}

INSTANTIATE_TEST_SUITE_P(Commands, WriteOrder, testing::ValuesIn(COMMANDS),
                         [](const testing::TestParamInfo<WritingCommand>& param_info) { return param_info.param.name; });

INSTANTIATE_TEST_SUITE_P(Commands, WriteFaults, testing::Combine(testing::ValuesIn(COMMANDS), testing::ValuesIn(FAULTS)),
                         [](const testing::TestParamInfo<WriteFaults::ParamType>& param_info) {
                           return std::get<0>(param_info.param).name + "_" + std::get<1>(param_info.param).name;
                         });

}  // namespace
