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
#include <cstring>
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

std::string in_directory(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string write_problem(int error, const std::string& directory) {
  // What is missing when a file is to be made is the directory it goes in, unless that directory is there and
  // takes no new file (a file system such as /proc).
  if (error == ENOENT) {
    return cp850(is_directory(directory) ? "écriture impossible : ce dossier ne prend aucun nouveau fichier"
                                         : "écriture impossible : dossier introuvable");
  }
  return cp850("écriture impossible : ") + host_error_text(error);
}

// The longest suffix of a hidden name: ".", a process number (pid_max allows 7 digits), "-" and an attempt.
constexpr size_t LONGEST_HIDDEN_SUFFIX = sizeof ".4194304-99" - 1;
constexpr unsigned HIDDEN_NAME_ATTEMPTS = 100;

// ".NAME." for the hidden names beside `target`, NAME cut so that every hidden name still fits in a file name:
// a target whose name is as long as the file system allows can still be written.
std::string hidden_prefix(const std::string& target) {
  std::string prefix(1, '.');  // built by appending: "." + name trips a false -Wrestrict in GCC 12
  prefix += name_of(target).substr(0, NAME_MAX - 1 - LONGEST_HIDDEN_SUFFIX);
  prefix += '.';
  return prefix;
}

// The hidden name of this process's attempt `attempt` at a new file for `target`.
std::string hidden_name(const std::string& target, unsigned attempt) {
  return in_directory(directory_of(target),
                      hidden_prefix(target) + std::to_string(::getpid()) + "-" + std::to_string(attempt));
}

// Writes all of `bytes` to `descriptor`; 0 or the error number.
int write_all(int descriptor, std::string_view bytes) {
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno != EINTR) return errno;
    if (count > 0) written += static_cast<size_t>(count);
  }
  return 0;
}

// Gives a complete unnamed file its hidden name beside its target (a named one has it already) and closes it;
// 0 or the error number.
int name_replacement(Replacement& replacement) {
  int error = 0;
  if (replacement.temporary.empty()) {
    const std::string through_proc = "/proc/self/fd/" + std::to_string(replacement.descriptor);
    for (unsigned attempt = 0; attempt < HIDDEN_NAME_ATTEMPTS; ++attempt) {
      std::string temporary = hidden_name(replacement.target, attempt);
      int linked = ::linkat(AT_FDCWD, through_proc.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, the descriptor itself can be linked by a process allowed to.
      if (linked != 0 && errno == ENOENT) {
        linked = ::linkat(replacement.descriptor, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH);
      }
      if (linked == 0) {
        replacement.temporary = std::move(temporary);
        error = 0;
        break;
      }
      error = errno;
      if (error != EEXIST) break;
    }
  }
  if (::close(replacement.descriptor) != 0 && errno != EINTR && error == 0) error = errno;
  replacement.descriptor = -1;
  return error;
}

// Removes the hidden names beside `target` that a process killed while it held one left behind (".NAME.PID-N"
// of a process that is gone): a kill that cannot be held back costs no later run.
void remove_abandoned(const std::string& target) {
  const std::string prefix = hidden_prefix(target);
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

// Renames a named new file over its target; 0 or the error number.
int put_in_place(Replacement& replacement) {
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) return errno;
  replacement.temporary.clear();
  flush_directory(directory_of(replacement.target));
  return 0;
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
    case EBADF: return cp850("flux fermé");
    case EINVAL:
    case EOPNOTSUPP: return cp850("opération que ce fichier ne permet pas");
    case EPIPE: return cp850("le lecteur du tube est parti");
    case EMFILE:
    case ENFILE: return cp850("trop de fichiers ouverts");
    case ENOMEM: return cp850("mémoire insuffisante");
    case EBUSY:
    case ETXTBSY: return cp850("fichier occupé");
    case EAGAIN: return cp850("ressource momentanément indisponible");
    case EXDEV: return cp850("pas sur le même système de fichiers");
    case EMLINK: return cp850("trop de liens");
    case ENXIO:
    case ENODEV: return cp850("périphérique absent");
    case EOVERFLOW: return cp850("fichier trop grand");
    case ENOTEMPTY: return cp850("répertoire non vide");
    case EEXIST: return cp850("existe déjà");
    case ESTALE: return cp850("fichier réseau disparu");
    case ENOTCONN:
    case ECONNRESET: return cp850("connexion perdue");
    default: {
      // A condition no file operation is expected to meet: named as the system names it, for a report.
      const char* name = ::strerrorname_np(error);
      return cp850("erreur inattendue du système (") + (name != nullptr ? name : std::to_string(error)) + ")";
    }
  }
}

std::string write_target(const std::string& path, int& error) {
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

int start_replacement(const std::string& path, Replacement& replacement, std::string& reason) {
  replacement = Replacement{};
  // What is there is judged first, through its links: a FIFO or a terminal (/dev/stdout) gets no file.
  struct stat given {};
  if (::stat(path.c_str(), &given) == 0 && !S_ISREG(given.st_mode)) {
    reason = S_ISDIR(given.st_mode) ? host_error_text(EISDIR) : cp850("n'est pas un fichier ordinaire");
    return S_ISDIR(given.st_mode) ? EISDIR : EINVAL;
  }
  if (!path.empty() && path.back() == '/') {
    reason = cp850("écriture impossible : nom de répertoire (il finit par « / »)");
    return ENOTDIR;
  }
  int error = 0;
  replacement.target = write_target(path, error);
  if (replacement.target.empty()) {
    reason = write_problem(error, ".");
    return error;
  }
  struct stat old {};
  const bool replacing = ::stat(replacement.target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    reason = S_ISDIR(old.st_mode) ? host_error_text(EISDIR) : cp850("n'est pas un fichier ordinaire");
    return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  }
  const std::string directory = directory_of(replacement.target);
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // This file system has no unnamed files: a hidden name beside the target stands in from the first byte.
    for (unsigned attempt = 0; attempt < HIDDEN_NAME_ATTEMPTS; ++attempt) {
      std::string temporary = hidden_name(replacement.target, attempt);
      descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (descriptor >= 0) replacement.temporary = std::move(temporary);
      if (descriptor >= 0 || errno != EEXIST) break;
    }
  }
  if (descriptor < 0) {
    error = errno;
    reason = write_problem(error, directory);
    replacement = Replacement{};
    return error;
  }
  replacement.descriptor = descriptor;
  // As an editor's safe save: the owner and group stay where the process may keep them, and a setuid or setgid
  // bit, which was given to the old content, is not given to the new one.
  if (replacing && ::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int kept_group = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
  }
  const mode_t mode = replacing ? old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID) : new_file_mode();
  if (::fchmod(descriptor, mode) != 0) {
    error = errno;
    reason = write_problem(error, directory);
    abandon_replacement(replacement);
    return error;
  }
  return 0;
}

int finish_replacement(Replacement& replacement) {
  TerminationSignalsHeld held;
  int error = ::fsync(replacement.descriptor) == 0 ? 0 : errno;
  if (error == 0) error = name_replacement(replacement);
  if (error == 0) error = put_in_place(replacement);
  if (error != 0) {
    abandon_replacement(replacement);
    return error;
  }
  remove_abandoned(replacement.target);
  return 0;
}

void abandon_replacement(Replacement& replacement) {
  if (replacement.descriptor >= 0) ::close(replacement.descriptor);
  if (!replacement.temporary.empty()) ::unlink(replacement.temporary.c_str());
  replacement.descriptor = -1;
  replacement.temporary.clear();
}

bool write_files_atomically(std::span<const FileContent> files, size_t& failed, std::string& reason) {
  std::vector<Replacement> pending(files.size());
  auto give_up = [&](size_t at, size_t from, int error, const std::string& directory) {
    if (error != 0) reason = write_problem(error, directory);
    for (size_t i = from; i < pending.size(); ++i) abandon_replacement(pending[i]);
    failed = at;
    return false;
  };
  // Held from the start: where the file system has no unnamed files, a named temporary exists from the first
  // byte written.
  TerminationSignalsHeld held;
  for (size_t i = 0; i < files.size(); ++i) {
    if (start_replacement(files[i].path, pending[i], reason) != 0) return give_up(i, 0, 0, "");
    int error = write_all(pending[i].descriptor, files[i].bytes);
    if (error == 0 && ::fsync(pending[i].descriptor) != 0) error = errno;
    if (error != 0) return give_up(i, 0, error, directory_of(pending[i].target));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (const int error = name_replacement(pending[i])) return give_up(i, 0, error, directory_of(pending[i].target));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (const int error = put_in_place(pending[i])) return give_up(i, i, error, directory_of(pending[i].target));
  }
  for (const Replacement& done : pending) remove_abandoned(done.target);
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
