#include "e2e/run_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

std::string korandel_binary() { return KORANDEL_BINARY_PATH; }

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korandel-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Files made read-only by a test must not keep the directory alive.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                       const std::map<std::string, std::string>& environment) {
  TemporaryDirectory io;
  write_file(io / "input", input);
  return run_program_from(argv, directory, io / "input", environment);
}

ProgramRun run_program_from(const std::vector<std::string>& argv, const std::string& directory,
                            const std::string& input_path, const std::map<std::string, std::string>& environment) {
  TemporaryDirectory io;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || environment.count(key)) continue;
    env_strings.push_back(entry);
  }
  for (auto& [key, value] : environment) env_strings.push_back(key + "=" + value);

  pid_t child = fork();
  if (child == 0) {
    int in = open(input_path.c_str(), O_RDONLY);
    int out = open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args, envs;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_strings) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    execve(args[0], args.data(), envs.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ProgramRun run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.standard_output = read_file(io / "stdout");
  run.standard_error = read_file(io / "stderr");
  return run;
}

ProgramRun run_korandel(const std::string& directory, const std::string& keys) {
  return run_program({korandel_binary()}, directory, keys);
}
