#include "files/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/cp850.h"

namespace {

// Holds back the signals that would end the process while temporary files exist; they arrive once it is tidy.
struct TerminationSignalsHeld {
  sigset_t previous;
  TerminationSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ}) sigaddset(&held, signal);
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

// Writes `bytes` to a new temporary file beside `path` and flushes it; returns its name, or "" with `reason`.
std::string write_temporary(const std::string& path, std::string_view bytes, std::string& reason) {
  struct stat target {};
  mode_t mode = new_file_mode();
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      reason = host_error_text(EISDIR);
      return "";
    }
    if (!S_ISREG(target.st_mode)) {
      reason = cp850("n'est pas un fichier ordinaire");
      return "";
    }
    mode = target.st_mode & 07777;
  }
  std::string temporary = directory_of(path) + "/." + name_of(path) + ".XXXXXX";
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    reason = write_problem(errno);
    return "";
  }
  int error = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
  for (size_t written = 0; error == 0 && written < bytes.size();) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno != EINTR) error = errno;
    if (count > 0) written += static_cast<size_t>(count);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    reason = write_problem(error);
    return "";
  }
  return temporary;
}

void flush_directory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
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
  TerminationSignalsHeld held;
  std::vector<std::string> temporaries;
  auto remove_temporaries = [&temporaries](size_t from) {
    for (size_t i = from; i < temporaries.size(); ++i) ::unlink(temporaries[i].c_str());
  };
  for (size_t i = 0; i < files.size(); ++i) {
    std::string temporary = write_temporary(files[i].path, files[i].bytes, reason);
    if (temporary.empty()) {
      remove_temporaries(0);
      failed = i;
      return false;
    }
    temporaries.push_back(std::move(temporary));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
      reason = write_problem(errno);
      remove_temporaries(i);
      failed = i;
      return false;
    }
    flush_directory(directory_of(files[i].path));
  }
  return true;
}

bool write_file_atomically(const std::string& path, std::string_view bytes, std::string& reason) {
  const FileContent file{path, bytes};
  size_t failed = 0;
  return write_files_atomically(std::span(&file, 1), failed, reason);
}

bool read_whole_file(const std::string& path, size_t longest, std::vector<uint8_t>& bytes, std::string& reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    reason = host_error_text(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = host_error_text(EISDIR);
    return false;
  }
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    reason = host_error_text(errno);
    return false;
  }
  // The buffer starts at the size a regular file gives (one byte more, to see it end) and grows for anything
  // else, so that a generous limit costs no memory of its own.
  const size_t expected = S_ISREG(status.st_mode) ? static_cast<size_t>(status.st_size) + 1 : size_t{1} << 16;
  bytes.resize(std::min(expected, longest + 1));
  size_t count = 0;
  int error = 0;
  for (;;) {
    if (count == bytes.size()) {
      if (bytes.size() > longest) break;
      bytes.resize(std::min(bytes.size() * 2, longest + 1));
    }
    const ssize_t got = ::read(descriptor, bytes.data() + count, bytes.size() - count);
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
