// Whole files on the host, for the commands: read at once, and written so that a reader never sees half of one
// (the new content goes to an unnamed file beside the target, reaches the disk, and only then takes the
// target's name). The dialogue's image is written the same way, bit by bit, through a Replacement.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// French words (code page 850) for a host error number (an errno value), such as "accès refusé".
std::string host_error_text(int error);

/// Reads the whole file at `path` into `bytes`, but no more than `longest` + 1 bytes: a longer file gives
/// `longest` + 1 bytes, for the caller to refuse. False with `reason` (code page 850) when it cannot be read or
/// is not a regular file (a directory, a FIFO, a device), /dev/stdin excepted.
bool read_whole_file(const std::string& path, size_t longest, std::vector<uint8_t>& bytes, std::string& reason);

/// One file to write: where, and its whole content.
struct FileContent {
  std::string path;
  std::string_view bytes;
};

/// Replaces or creates every file of `files`: each content goes to an unnamed file in its target's directory and
/// is flushed to disk, then each gets a temporary name and is renamed over its target. A target that is a
/// symbolic link is written through: the file at the end of its links is replaced, in that file's directory.
/// A replaced file keeps its permissions; a new one gets those of the umask. Termination signals wait while
/// temporary names exist. Returns false with `failed` (the index of the file at fault) and `reason` (code page 850)
/// when one cannot be written: no temporary file is left, and no target is created or changed unless a rename
/// failed after the renames of the files before it.
bool write_files_atomically(std::span<const FileContent> files, size_t& failed, std::string& reason);

/// write_files_atomically of one file.
bool write_file_atomically(const std::string& path, std::string_view bytes, std::string& reason);

/// The file that a write to `path` replaces: the end of its chain of symbolic links, which need not exist yet
/// (a dangling link names the file to make). "" with `error` (ELOOP) for a loop.
std::string write_target(const std::string& path, int& error);

/// A new file on its way to its target, written bit by bit: an unnamed file in the target's directory (or, where
/// the file system has none, a hidden ".NAME.PID-N" beside it, which the next write of the target removes if a
/// kill left it).
struct Replacement {
  std::string target;     // the end of the target's links
  int descriptor = -1;    // open for writing
  std::string temporary;  // its name, once it has one
};

/// Starts the new file that is to replace `path` (write_target of it), with the permissions, owner and group of
/// the file it replaces where the process may give them (never a setuid or setgid bit), or those of the umask.
/// 0, or an errno value with `reason` (code page 850): nothing is left behind.
int start_replacement(const std::string& path, Replacement& replacement, std::string& reason);

/// Flushes the complete new file to disk and renames it over its target, termination signals held meanwhile;
/// 0 or an errno value. The replacement is closed either way, and on failure nothing of it is left.
int finish_replacement(Replacement& replacement);

/// Closes the new file and leaves the target as it was.
void abandon_replacement(Replacement& replacement);
