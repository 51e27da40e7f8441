// The process's own file system, through POSIX calls.
#pragma once

#include <map>
#include <string>

#include "files/atomic_file.h"
#include "files/host.h"

/// The process's own file system through POSIX calls.
struct RealHostFileSystem final : HostFileSystem {
  /// `working_directory` (absolute) stands for the process's current directory when it is not empty.
  explicit RealHostFileSystem(std::string working_directory = {});

  int current_directory(std::string& out) override;
  int status(const std::string& path, HostFileInfo& info) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  int open(const std::string& path, HostAccess access) override;
  int create(const std::string& path) override;
  int64_t read_at(int handle, uint8_t* out, size_t count, int64_t offset) override;
  int64_t write_at(int handle, const uint8_t* bytes, size_t count, int64_t offset) override;
  int64_t append(int handle, const uint8_t* bytes, size_t count) override;
  int64_t size(int handle) override;
  int truncate(int handle) override;
  int close(int handle) override;
  int remove(const std::string& path) override;
  int open_own(const std::string& path, HostAccess access, HostFileInfo& info) override;
  int create_replacement(const std::string& path) override;
  int commit_replacement(int handle) override;

  std::string working_directory;
  /// The new files of create_replacement, by handle.
  std::map<int, Replacement> replacements;
};

/// The process's own file system, used by every file table that names no other host.
HostFileSystem& real_host_file_system();
