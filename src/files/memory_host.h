// A file system held in memory, for tests: files, directories, a current directory, and faults on demand.
//
//   MemoryHostFileSystem host;
//   host.add_file("/work/PIC.BMP", bytes);
//   host.set_current_directory("/work");
//   Files files{&host};
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/host.h"

/// The primitives of HostFileSystem, to count calls and to inject faults into one of them.
enum class HostCall {
  status, list_directory, open, create, read_at, write_at, append, size, truncate, close, remove, open_own,
  create_replacement, commit_replacement
};
constexpr size_t HOST_CALL_KINDS = 14;

struct MemoryHostFileSystem final : HostFileSystem {
  MemoryHostFileSystem();

  /// Adds (or replaces) a file with `bytes` and permission `mode` (0444 for the read-only attribute);
  /// missing parent directories are made.
  void add_file(std::string_view path, std::string_view bytes, uint32_t mode = 0644);
  /// Makes `path` a second name of the existing file `existing` (a hard link, or a symbolic link followed).
  void add_link(std::string_view path, std::string_view existing);
  /// Adds a directory and its missing parents.
  void add_directory(std::string_view path);
  /// Makes `path` the current directory (made when missing).
  void set_current_directory(std::string_view path);
  /// Whether a file (not a directory) is at `path`.
  bool has_file(std::string_view path) const;
  /// The bytes of the file at `path`; empty when there is none.
  std::string contents(std::string_view path) const;

  /// From now on only `bytes` more bytes fit on the disk: a write that does not fit writes what fits and
  /// the next one fails with ENOSPC.
  void set_free_space(int64_t bytes) { free_space = bytes; }
  /// The next call of `call` fails with `error` (an errno value) and does nothing.
  void fail_next(HostCall call, int error) { pending_failure[static_cast<size_t>(call)] = error; }
  /// How often `call` has been made.
  int64_t call_count(HostCall call) const { return calls[static_cast<size_t>(call)]; }
  /// Handles open now.
  size_t open_handle_count() const { return handles.size(); }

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

  struct Node {
    bool is_directory = false;
    uint32_t mode = 0644;
    std::string bytes;
  };
  struct Handle {
    std::shared_ptr<Node> node;  // an open file outlives its deletion, as on POSIX hosts
    HostAccess access;
    std::string replaces;  // for a new file of create_replacement: the path it is to replace
  };

  std::map<std::string, std::shared_ptr<Node>> nodes;  // by absolute path, "/" included
  std::map<int, Handle> handles;
  std::string working_directory = "/";
  std::optional<int64_t> free_space;  // unlimited when empty
  std::array<int, HOST_CALL_KINDS> pending_failure{};
  std::array<int64_t, HOST_CALL_KINDS> calls{};
  int next_handle = 3;

 private:
  int begin(HostCall call);
  Handle* find_handle(int handle);
  int64_t store(Node& node, const uint8_t* bytes, size_t count, int64_t offset);
};
