/*
 * Helpers for the end-to-end tests: scratch directories, whole-file reads and writes, and
 * launching a program with standard input taken from a file. run_program writes the input text
 * into its own TemporaryDirectory and passes that path to run_program_from. run_program_from
 * builds the environment with program_environment and hands everything to run_child. The input
 * directory is removed only after run_child returns, so the child can read its input for the whole
 * run.
 */
#include "e2e/run_program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string korandel_binary() { return KORANDEL_BINARY_PATH; }

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korandel-XXXXXX").string();
  // mkdtemp overwrites the trailing XXXXXX in the buffer itself, so path receives the name of the
  // directory it actually created.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // Every filesystem error is swallowed so the destructor never throws; if the directory is
  // already gone, the loop simply has nothing to visit.
  std::error_code ignored;
  // Files made read-only by a test must not keep the directory alive.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    // Adding owner permissions first lets remove_all get into read-only subdirectories and delete
    // what is inside them.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the iterators meet at once and the
  // result is "".
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> program_environment(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> entries;
  for (const std::string& entry : current_environment()) {
    // An entry with no '=' makes find return npos, so the whole entry is taken as the key.
    std::string key = entry.substr(0, entry.find('='));
    // Keys that `environment` supplies are dropped here, so each one appears only once, with the
    // new value added below. For example, LC_ALL=C.UTF-8 replaces the test's own LC_ALL.
    if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || environment.count(key)) continue;
    entries.push_back(entry);
  }
  for (auto& [key, value] : environment) entries.push_back(key + "=" + value);
  return entries;
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                       const std::map<std::string, std::string>& environment, double deadline_seconds) {
  // io must outlive run_child, because the child reads io/input throughout the run.
  TemporaryDirectory io;
  write_file(io / "input", input);
  return run_program_from(argv, directory, io / "input", environment, deadline_seconds);
}

ProgramRun run_program_from(const std::vector<std::string>& argv, const std::string& directory,
                            const std::string& input_path, const std::map<std::string, std::string>& environment,
                            double deadline_seconds) {
  return run_child(argv, directory, input_path, program_environment(environment), deadline_seconds);
}

ProgramRun run_korandel(const std::string& directory, const std::string& keys) {
  return run_program({korandel_binary()}, directory, keys);
}

ProgramRun run_korandel_with_file_size_limit(const std::string& directory, const std::string& keys, long file_bytes) {
  TemporaryDirectory io;
  write_file(io / "input", keys);
  return run_child({korandel_binary()}, directory, io / "input", program_environment({}), PROGRAM_DEADLINE_SECONDS,
                   [file_bytes] {
                     // The soft and hard limits are equal, so the child cannot raise its soft
                     // limit above file_bytes.
                     const rlimit limit{static_cast<rlim_t>(file_bytes), static_cast<rlim_t>(file_bytes)};
                     setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ left to the program to set aside
                   });
}
