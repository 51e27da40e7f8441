#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/cp850.h"

namespace {

// Holds back the signals that would end the process while a temporary name exists; they arrive once it is tidy.
struct TerminationSignalsHeld {
  sigset_t previous;
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous);
  }
  ~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;
};

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string write_problem(int error) {
  // What is missing when a file is to be made is the directory it goes in.
  return cp850("écriture impossible : ") + (error == ENOENT ? cp850("dossier introuvable") : host_error_text(error));
}

// The file a write to `path` should replace: the end of its chain of symbolic links (which need not exist yet),
// so that the link stays a link and the file it names gets the new content. "" with `error` for a loop.
std::string link_end(const std::string& path, int& error) {
  std::string current = path;
  for (int links = 0; links < 40; ++links) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length < 0) return current;  // not a link (or not there): this is the file
    const std::string named(target, static_cast<size_t>(length));
    current = named[0] == '/' ? named : directory_of(current) + "/" + named;
  }
  error = ELOOP;
  return "";
}

// A new file's content on its way to a target: an unnamed file in the target's directory (or, where the file
// system has none, a hidden named one), written and flushed to disk.
struct Pending {
  std::string target;     // where the content goes (the end of the target's links)
  int descriptor = -1;    // the unnamed file, until it is named
  std::string temporary;  // its name once it has one
};

// Writes all of `bytes` to `descriptor` and flushes them to disk; 0 or the error number.
int write_and_flush(int descriptor, std::string_view bytes, mode_t mode) {
  int error = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  for (size_t written = 0; error == 0 && written < bytes.size();) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno != EINTR) error = errno;
    if (count > 0) written += static_cast<size_t>(count);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  return error;
}

// Writes `bytes` for `path` into an unnamed file (or a named temporary); false with `reason`, leaving nothing.
bool prepare(const std::string& path, std::string_view bytes, Pending& pending, std::string& reason) {
  int error = 0;
  pending.target = link_end(path, error);
  if (pending.target.empty()) {
    reason = write_problem(error);
    return false;
  }
  struct stat target {};
  mode_t mode = new_file_mode();
  if (::stat(pending.target.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      reason = host_error_text(EISDIR);
      return false;
    }
    if (!S_ISREG(target.st_mode)) {
      reason = cp850("n'est pas un fichier ordinaire");
      return false;
    }
    mode = target.st_mode & 07777;
  }
  const std::string directory = directory_of(pending.target);
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // This file system has no unnamed files: a hidden name beside the target stands in.
    pending.temporary = directory + "/." + name_of(pending.target) + ".XXXXXX";
    descriptor = ::mkostemp(pending.temporary.data(), O_CLOEXEC);
  }
  if (descriptor < 0) {
    pending.temporary.clear();
    reason = write_problem(errno);
    return false;
  }
  error = write_and_flush(descriptor, bytes, mode);
  if (error != 0) {
    ::close(descriptor);
    if (!pending.temporary.empty()) ::unlink(pending.temporary.c_str());
    pending.temporary.clear();
    reason = write_problem(error);
    return false;
  }
  if (pending.temporary.empty()) {
    pending.descriptor = descriptor;
  } else if (::close(descriptor) != 0) {
    reason = write_problem(errno);
    ::unlink(pending.temporary.c_str());
    pending.temporary.clear();
    return false;
  }
  return true;
}

// Gives a complete unnamed file a hidden name beside its target; 0 or the error number.
int name_pending(Pending& pending) {
  if (pending.descriptor < 0) return 0;
  const std::string through_proc = "/proc/self/fd/" + std::to_string(pending.descriptor);
  const std::string base = directory_of(pending.target) + "/." + name_of(pending.target) + ".";
  int error = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = base + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    int linked = ::linkat(AT_FDCWD, through_proc.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself can be linked by a process allowed to.
    if (linked != 0 && errno == ENOENT) {
      linked = ::linkat(pending.descriptor, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0) {
      pending.temporary = std::move(temporary);
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  ::close(pending.descriptor);
  pending.descriptor = -1;
  return pending.temporary.empty() ? (error == 0 ? EEXIST : error) : 0;
}

// Closes or removes what is left of a pending file.
void discard(Pending& pending) {
  if (pending.descriptor >= 0) ::close(pending.descriptor);
  if (!pending.temporary.empty()) ::unlink(pending.temporary.c_str());
  pending.descriptor = -1;
  pending.temporary.clear();
}

// Removes the temporary names beside `target` that a process killed between naming its file and renaming it
// left behind (".NAME.PID-N" of a process that is gone): a kill that cannot be held back costs no later run.
void remove_abandoned(const std::string& target) {
  const std::string prefix = "." + name_of(target) + ".";
  DIR* directory = ::opendir(directory_of(target).c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    const auto digits = [](std::string_view text) {
      return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) continue;
    const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(directory), entry->d_name, 0);
  }
  ::closedir(directory);
}

void flush_directory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);  // some file systems cannot; the rename is done all the same
  ::close(descriptor);
}

}  // namespace

std::string host_error_text(int error) {
  switch (error) {
    case ENOENT: return cp850("introuvable");
    case ENOTDIR: return cp850("un élément du chemin n'est pas un répertoire");
    case EACCES:
    case EPERM: return cp850("accès refusé");
    case EISDIR: return cp850("est un répertoire");
    case EROFS: return cp850("support en lecture seule");
    case ENOSPC:
    case EDQUOT: return cp850("disque saturé");
    case EFBIG: return cp850("fichier trop grand");
    case ENAMETOOLONG: return cp850("nom trop long");
    case ELOOP: return cp850("trop de liens symboliques");
    case EIO: return cp850("erreur d'entrée-sortie");
    default: return cp850("erreur système ") + std::to_string(error);
  }
}

bool write_files_atomically(std::span<const FileContent> files, size_t& failed, std::string& reason) {
  std::vector<Pending> pending(files.size());
  auto give_up = [&](size_t at, size_t from, int error) {
    if (error != 0) reason = write_problem(error);
    for (size_t i = from; i < pending.size(); ++i) discard(pending[i]);
    failed = at;
    return false;
  };
  // Held from the start: where the file system has no unnamed files, a named temporary exists from the first
  // byte written.
  TerminationSignalsHeld held;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!prepare(files[i].path, files[i].bytes, pending[i], reason)) return give_up(i, 0, 0);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (const int error = name_pending(pending[i]); error != 0) return give_up(i, 0, error);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(pending[i].temporary.c_str(), pending[i].target.c_str()) != 0) return give_up(i, i, errno);
    pending[i].temporary.clear();
    flush_directory(directory_of(pending[i].target));
  }
  for (const Pending& done : pending) remove_abandoned(done.target);
  return true;
}

bool write_file_atomically(const std::string& path, std::string_view bytes, std::string& reason) {
  const FileContent file{path, bytes};
  size_t failed = 0;
  return write_files_atomically(std::span(&file, 1), failed, reason);
}

bool read_whole_file(const std::string& path, size_t longest, std::vector<uint8_t>& bytes, std::string& reason) {
  // Opened without waiting for a writer, so that a FIFO is refused rather than hanging the command.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    reason = host_error_text(errno);
    return false;
  }
  struct stat status {};
  int error = ::fstat(descriptor, &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
  const bool standard_input = path == "/dev/stdin";
  if (error == 0 && !S_ISREG(status.st_mode) && !standard_input) {
    ::close(descriptor);
    reason = cp850("n'est pas un fichier ordinaire");
    return false;
  }
  if (error == 0 && standard_input) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  // A regular file tells its size, so the buffer fits it; a pipe's content grows the buffer as it comes.
  size_t capacity = S_ISREG(status.st_mode) ? std::min(static_cast<size_t>(status.st_size), longest) + 1 : 65536;
  bytes.clear();
  size_t count = 0;
  while (error == 0 && count <= longest) {
    if (count == capacity) capacity = std::min(capacity * 2, longest + 1);
    bytes.resize(capacity);
    const ssize_t got = ::read(descriptor, bytes.data() + count, capacity - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    count += static_cast<size_t>(got);
  }
  ::close(descriptor);
  if (error != 0) {
    reason = host_error_text(error);
    return false;
  }
  bytes.resize(count);
  return true;
}
