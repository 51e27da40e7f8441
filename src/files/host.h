// Where the file table meets the host's file system: a handful of primitives that report the host's error
// codes (errno values) and never throw. RealHostFileSystem (real_host.h) is the process's own file system,
// MemoryHostFileSystem (memory_host.h) the tests' stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// How an existing file is opened.
enum class HostAccess { read_write, write_only, read_only, append_only };

/// What the host knows of a path (symbolic links followed).
struct HostFileInfo {
  bool is_directory = false;
  bool is_regular = false;
  uint32_t mode = 0;  // permission bits
  int64_t size = 0;
  /// The file's identity on the host: the same file under two names (a link) has the same pair.
  uint64_t device = 0;
  uint64_t inode = 0;
};

/// The file-system primitives that the file table uses. Paths are absolute host paths (UTF-8, "/"
/// separated); a negative or non-zero result is an errno value (negated where a count is returned).
struct HostFileSystem {
  virtual ~HostFileSystem() = default;

  /// The current directory as an absolute host path; 0 or an errno value.
  virtual int current_directory(std::string& out) = 0;
  /// Facts about `path`; 0 or an errno value (ENOENT when there is nothing).
  virtual int status(const std::string& path, HostFileInfo& info) = 0;
  /// The names in directory `path` ("." and ".." left out); 0 or an errno value.
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  /// Opens the existing file `path`; a handle (0 or more) or -errno.
  virtual int open(const std::string& path, HostAccess access) = 0;
  /// Creates `path` empty, leaving it closed; 0, or an errno value (EEXIST when it exists).
  virtual int create(const std::string& path) = 0;
  /// Reads up to `count` bytes at byte `offset`; the count read (0 at the end) or -errno.
  virtual int64_t read_at(int handle, uint8_t* out, size_t count, int64_t offset) = 0;
  /// Writes up to `count` bytes at byte `offset`; the count written or -errno.
  virtual int64_t write_at(int handle, const uint8_t* bytes, size_t count, int64_t offset) = 0;
  /// Writes up to `count` bytes at the end of a file opened `append_only`; the count written or -errno.
  virtual int64_t append(int handle, const uint8_t* bytes, size_t count) = 0;
  /// The size of the open file in bytes, or -errno.
  virtual int64_t size(int handle) = 0;
  /// Cuts the open file to length 0; 0 or an errno value.
  virtual int truncate(int handle) = 0;
  /// Closes the handle (it is gone even on failure); 0 or an errno value.
  virtual int close(int handle) = 0;
  /// Deletes the file `path`; 0 or an errno value.
  virtual int remove(const std::string& path) = 0;

  /// Opens `path` as a file of this process's own, creating it empty when missing, without following a
  /// symbolic link: a link, a file of another kind or owner, or one with other names is refused (EACCES). A handle
  /// (0 or more), with `info` of the file, or -errno.
  virtual int open_own(const std::string& path, HostAccess access, HostFileInfo& info) = 0;
  /// Starts an empty new file that is to replace `path` (the end of its links) once complete: nothing is seen at
  /// `path` until commit_replacement, and close() abandons it. A handle for append, size and close, or -errno.
  virtual int create_replacement(const std::string& path) = 0;
  /// Puts the complete new file of `handle` in place of its target, on the disk first; the handle is closed
  /// either way. 0, or an errno value with the target as it was.
  virtual int commit_replacement(int handle) = 0;
};

/// A file with none of the write permission bits carries the read-only attribute, whoever runs the program.
constexpr bool is_read_only(uint32_t mode) { return (mode & 0222) == 0; }
