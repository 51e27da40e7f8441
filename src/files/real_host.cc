/*
 * Implements HostFileSystem on POSIX calls. Methods returning an int status give 0 or a positive
 * errno; those returning a descriptor or a byte count give a negative errno on failure. System
 * calls interrupted with EINTR are repeated. Files begun by create_replacement are kept in
 * replacements under their descriptor until commit_replacement finishes them or close abandons
 * them, so both must receive the descriptor that create_replacement returned.
 */
#include "files/real_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace {
// append_only adds O_APPEND, so every write lands at the current end whatever offset the file
// holds; the final return covers a value outside the enumeration.
int open_flags(HostAccess access) {
  switch (access) {
    case HostAccess::read_write: return O_RDWR;
    case HostAccess::write_only: return O_WRONLY;
    case HostAccess::read_only: return O_RDONLY;
    case HostAccess::append_only: return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}

void fill_info(const struct stat& st, HostFileInfo& info) {
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  // Keeps the permission, setuid, setgid and sticky bits; the file type is reported only through
  // the two flags above.
  info.mode = st.st_mode & 07777;
  info.size = st.st_size;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
}
}  // namespace

RealHostFileSystem::RealHostFileSystem(std::string working_directory_)
    : working_directory(std::move(working_directory_)) {}

int RealHostFileSystem::current_directory(std::string& out) {
  // A non-empty working_directory is returned without asking the process, so one instance can use
  // its own directory without changing the process's; otherwise getcwd fills a PATH_MAX buffer,
  // and its failure returns errno.
  if (!working_directory.empty()) {
    out = working_directory;
    return 0;
  }
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return errno;
  out = buffer;
  return 0;
}

int RealHostFileSystem::status(const std::string& path, HostFileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  fill_info(st, info);
  return 0;
}

int RealHostFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  // names is cleared only after opendir succeeds, so a failed call leaves the caller's list
  // untouched.
  names.clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared first and saved before closedir can change it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  int error = errno;
  ::closedir(dir);
  return error;
}

int RealHostFileSystem::open(const std::string& path, HostAccess access) {
  int fd;
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  do fd = ::open(path.c_str(), open_flags(access) | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

int RealHostFileSystem::create(const std::string& path) {
  int fd;
  // O_EXCL makes the call fail with EEXIST when the name exists, so an existing file is never
  // emptied; the descriptor is closed at once because only the new file is wanted.
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  return ::close(fd) != 0 ? errno : 0;
}

int64_t RealHostFileSystem::read_at(int handle, uint8_t* out, size_t count, int64_t offset) {
  ssize_t n;
  // pread takes the offset itself and leaves the descriptor's file position alone.
  do n = ::pread(handle, out, count, offset);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

int64_t RealHostFileSystem::write_at(int handle, const uint8_t* bytes, size_t count, int64_t offset) {
  ssize_t n;
  do n = ::pwrite(handle, bytes, count, offset);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

int64_t RealHostFileSystem::append(int handle, const uint8_t* bytes, size_t count) {
  ssize_t n;
  // A plain write, so that O_APPEND from append_only places the bytes at the end.
  do n = ::write(handle, bytes, count);
  while (n < 0 && errno == EINTR);
  return n < 0 ? -errno : n;
}

int64_t RealHostFileSystem::size(int handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return -errno;
  return st.st_size;
}

int RealHostFileSystem::truncate(int handle) {
  int result;
  // Truncates only to zero length.
  do result = ::ftruncate(handle, 0);
  while (result != 0 && errno == EINTR);
  return result != 0 ? errno : 0;
}

int RealHostFileSystem::close(int handle) {
  // A replacement's descriptor goes to abandon_replacement and leaves the map instead of being
  // closed here, and this path returns 0 whatever happens.
  if (auto replacement = replacements.find(handle); replacement != replacements.end()) {
    abandon_replacement(replacement->second);
    replacements.erase(replacement);
    return 0;
  }
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return ::close(handle) != 0 && errno != EINTR ? errno : 0;
}

int RealHostFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

// Creates the file when absent. O_NOFOLLOW refuses a symbolic link as the last component, and
// O_NONBLOCK keeps the open from waiting on a FIFO; it is cleared again once the descriptor is
// known to be a regular file.
int RealHostFileSystem::open_own(const std::string& path, HostAccess access, HostFileInfo& info) {
  int fd;
  do fd = ::open(path.c_str(), open_flags(access) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  // A link, a FIFO without a reader and a directory all report -EACCES, like a permission refusal.
  if (fd < 0) return errno == ELOOP || errno == ENXIO || errno == EISDIR ? -EACCES : -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  // Someone else's file, a device or a second name of another file is not this process's to overwrite.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    return -EACCES;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fill_info(st, info);
  return fd;
}

int RealHostFileSystem::create_replacement(const std::string& path) {
  Replacement replacement;
  std::string reason;
  // Only the error number of start_replacement reaches the caller, negated; its reason text is
  // dropped.
  if (const int error = start_replacement(path, replacement, reason)) return -error;
  // The descriptor is the key, so that same number must later reach commit_replacement or close.
  replacements[replacement.descriptor] = replacement;
  return replacement.descriptor;
}

int RealHostFileSystem::commit_replacement(int handle) {
  auto replacement = replacements.find(handle);
  // A handle not in the map, including one already committed or closed, gives EBADF.
  if (replacement == replacements.end()) return EBADF;
  const int error = finish_replacement(replacement->second);
  // The entry is erased whatever finish_replacement returned, so a failed commit cannot be retried
  // with the same handle.
  replacements.erase(replacement);
  return error;
}

HostFileSystem& real_host_file_system() {
  // One instance with an empty working directory, built on first use, so it follows the process's
  // current directory.
  static RealHostFileSystem host;
  return host;
}
