/*
 * Keeps the program's table of open files, keyed by file number, over a host file system, and
 * turns host failures into the program's error numbers through raise_fatal_error, which never
 * returns. Each operation resolves a drive-lettered name against the host's current directory,
 * finds the file through find_directory and find_component, and checks the table before touching
 * the host: a file open under any number, by its full name or by its device and inode, cannot be
 * opened for output or deleted. Positioned files read and write straight through the host at
 * 1-based positions. Sequential output collects bytes in a buffer of the record length, appends it
 * when full, and its new file takes the target's name only when close_entry commits it.
 */
#include "files/file_table.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "console/cp850.h"
#include "files/real_host.h"
#include "files/host_errors.h"
#include "files/host_lookup.h"
#include "files/names.h"

namespace {
// Lengths and positions are signed 32-bit counts, so 2147483647 is the last byte position a file
// may reach.
constexpr int64_t LARGEST_LENGTH = std::numeric_limits<int32_t>::max();
constexpr int MAX_RECORD_LENGTH = 32767;

using Entry = std::map<int, OpenFile>::iterator;

// A null host means the real one; the tests put a memory host here.
HostFileSystem& host_of(Files& files) { return files.host != nullptr ? *files.host : real_host_file_system(); }

// The same errno can give different error numbers depending on the step (open, transfer, remove)
// that met it.
[[noreturn]] void fail(HostStep step, int host_error, const Here& where) {
  raise_fatal_error(error_number_for(step, host_error), where);
}

/// Resolves a name for an open or a deletion, asking the host for its current directory only when needed.
ResolvedName resolve_on_host(HostFileSystem& host, std::string_view name, HostStep step, const Here& where) {
  std::string current_directory;
  // Only a relative name needs the current directory; a rooted one such as "C:\pic.bmp" resolves
  // with it empty, and a failure to get it ends the program under the caller's step.
  if (is_relative_name(name)) {
    if (int error = host.current_directory(current_directory)) fail(step, error, where);
  }
  return resolve_name(name, current_directory, where);
}

/// The name of an open and its form: no empty name, no wildcard in its last component.
ResolvedName resolve_for_open(HostFileSystem& host, std::string_view name, HostStep step, const Here& where) {
  if (name.empty()) raise_fatal_error(ERROR_BAD_FILE_NAME_OR_NUMBER, where);
  ResolvedName resolved = resolve_on_host(host, name, step, where);
  const NameComponent& last = resolved.components.back();
  // A last component marked from_host skips the wildcard test, so only a name as the program gave
  // it is refused for a wildcard.
  if (!last.from_host && has_wildcard(last.name)) raise_fatal_error(ERROR_BAD_FILE_NAME, where);
  return resolved;
}

/// Steps shared by both opens: the name, its form and the file number.
ResolvedName check_open(Files& files, HostFileSystem& host, std::string_view name, int file_number,
                        HostStep step, const Here& where) {
  // The name is checked before the number, and the number before the table: a bad name and a bad
  // number together report the name, and a number already in use is refused before the host is
  // touched.
  ResolvedName resolved = resolve_for_open(host, name, step, where);
  if (file_number < 1 || file_number > MAX_FILE_NUMBER) raise_fatal_error(ERROR_BAD_FILE_NAME_OR_NUMBER, where);
  if (files.open_files.count(file_number) != 0) raise_fatal_error(ERROR_FILE_ALREADY_OPEN, where);
  return resolved;
}

/// Looks the file of `name` up on the host: 0, ENOENT (`entry.path` is then where to create it) or another
/// errno value. A missing directory ends the program.
int find_file(HostFileSystem& host, const ResolvedName& name, HostStep step, const Here& where, HostEntry& entry) {
  std::string directory;
  // A missing or unreadable directory ends the program here, while the last component's result
  // goes back to the caller, which decides what ENOENT means.
  if (int error = find_directory(host, name, directory)) fail(step, error, where);
  return find_component(host, directory, name.components.back(), entry);
}

/// Finds the file of an open on the host, creating it empty when it is missing; only ordinary files pass.
HostEntry find_or_create(HostFileSystem& host, const ResolvedName& name, HostStep step, const Here& where) {
  HostEntry entry;
  int error = find_file(host, name, step, where, entry);
  if (error == ENOENT) {
    // The file may appear between the lookup and the create, so EEXIST counts as success; the
    // status read after it gives the size and identity the caller checks.
    error = host.create(entry.path);
    if (error != 0 && error != EEXIST) fail(step, error, where);
    error = host.status(entry.path, entry.info);
  }
  if (error != 0) fail(step, error, where);
  // A directory's name, and devices or pipes that could hang the program, are no files to open.
  if (!entry.info.is_regular) raise_fatal_error(ERROR_PATH_ACCESS, where);
  return entry;
}

/// The table entry of a file just opened on the host.
OpenFile opened_file(FileMode mode, int handle, ResolvedName& resolved, const HostFileInfo& info) {
  OpenFile file;
  file.mode = mode;
  file.handle = handle;
  // full_name is moved out of `resolved`, which must not be used for it afterwards; device and
  // inode are kept so that is_open_anywhere can spot the same file under another name.
  file.full_name = std::move(resolved.full_name);
  file.device = info.device;
  file.inode = info.inode;
  return file;
}

void enter(Files& files, HostFileSystem& host, int file_number, OpenFile&& file, const Here& where) {
  // The handle is copied before `file` is moved, so that a failed insertion can still close it and
  // the host handle does not stay open with no entry.
  int handle = file.handle;
  try {
    files.open_files.emplace(file_number, std::move(file));
  } catch (const std::bad_alloc&) {
    host.close(handle);
    raise_fatal_error(ERROR_OUT_OF_MEMORY, where);
  }
}

/// True when the file of `full_name` is open under any number, in either mode, by that name or, when the
/// host has told what `info` is, by another name of the same file.
bool is_open_anywhere(const Files& files, const std::string& full_name, const HostFileInfo* info = nullptr) {
  for (const auto& [number, open] : files.open_files) {
    if (open.full_name == full_name) return true;
    // An inode of 0 means the host gave no identity, and such files are compared by name only, so
    // that two files without one never match each other.
    if (info && info->inode != 0 && open.inode == info->inode && open.device == info->device) return true;
  }
  return false;
}

Entry find_open(Files& files, int file_number, const Here& where) {
  auto it = files.open_files.find(file_number);
  if (it == files.open_files.end()) raise_fatal_error(ERROR_BAD_FILE_NAME_OR_NUMBER, where);
  return it;
}

Entry find_positioned(Files& files, int file_number, int32_t position, const Here& where) {
  // The position is checked first: position 0 on a number that is not open gives
  // ERROR_BAD_RECORD_NUMBER, not ERROR_BAD_FILE_NAME_OR_NUMBER.
  if (position <= 0) raise_fatal_error(ERROR_BAD_RECORD_NUMBER, where);
  Entry it = find_open(files, file_number, where);
  if (it->second.mode != FileMode::positioned) raise_fatal_error(ERROR_BAD_FILE_MODE, where);
  return it;
}

/// Writes a sequential-output buffer out to its new file; 0 or an error number.
int write_out(HostFileSystem& host, OpenFile& file) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.buffer.data());
  size_t done = 0;
  while (done < file.buffer.size()) {
    // append may take part of the buffer, so the loop goes on from `done`; a negative result is
    // minus an errno, and 0 bytes taken counts as a full disk.
    int64_t written = host.append(file.handle, bytes + done, file.buffer.size() - done);
    if (written < 0) return error_number_for(HostStep::transfer, static_cast<int>(-written));
    if (written == 0) return ERROR_DISK_FULL;
    done += static_cast<size_t>(written);
  }
  // The buffer is emptied only once all of it is written.
  file.buffer.clear();
  return 0;
}

/// Closes an entry whose write failed, keeping what reached the file, and ends with `error_number`.
[[noreturn]] void close_and_fail(Files& files, HostFileSystem& host, Entry it, int error_number, const Here& where) {
  host.close(it->second.handle);
  // The entry is erased before raising, so the file number is free again afterwards.
  files.open_files.erase(it);
  raise_fatal_error(error_number, where);
}

/// Writes out and closes an entry, removing it from the table; 0 or the error number of the first failure.
/// A sequential-output file's new content takes the file's name only when all of it is written out.
int close_entry(Files& files, HostFileSystem& host, Entry it) {
  int error_number = 0;
  int error = 0;
  if (it->second.mode == FileMode::sequential_output) {
    error_number = write_out(host, it->second);
    // The replacement is committed only when every buffered byte reached it; otherwise the handle
    // is only closed, and the first error kept is the write's, then the host's.
    error = error_number == 0 ? host.commit_replacement(it->second.handle) : host.close(it->second.handle);
  } else {
    error = host.close(it->second.handle);
  }
  if (error_number == 0 && error != 0) error_number = error_number_for(HostStep::transfer, error);
  files.open_files.erase(it);
  return error_number;
}
}  // namespace

bool file_exists(Files& files, std::string_view name, Here where) {
  HostFileSystem& host = host_of(files);
  ResolvedName resolved = resolve_for_open(host, name, HostStep::open_positioned, where);
  HostEntry entry;
  int error = find_file(host, resolved, HostStep::open_positioned, where, entry);
  // ENOENT is the only answer that means "no"; any other host error, or a missing directory, ends
  // the program.
  if (error == ENOENT) return false;
  if (error != 0) fail(HostStep::open_positioned, error, where);
  return true;
}

void open_positioned(Files& files, std::string_view name, int file_number, Here where) {
  HostFileSystem& host = host_of(files);
  ResolvedName resolved = check_open(files, host, name, file_number, HostStep::open_positioned, where);
  HostEntry entry = find_or_create(host, resolved, HostStep::open_positioned, where);
  // A length that a byte position cannot count would be read at wrapped positions.
  if (entry.info.size > LARGEST_LENGTH) raise_fatal_error(ERROR_OVERFLOW, where);

  // Whoever runs the program, a read-only file is opened for reading only: its writes are refused.
  int handle = -EACCES;
  // A read-only file skips both writable opens, since the handle starts as a refusal. For another
  // file an access refusal tries write-only, then read-only: a file the process may only read ends
  // open for reading, and its writes then fail on the host.
  if (!is_read_only(entry.info.mode)) {
    handle = host.open(entry.path, HostAccess::read_write);
    if (handle < 0 && is_access_refusal(-handle)) handle = host.open(entry.path, HostAccess::write_only);
  }
  if (handle < 0 && is_access_refusal(-handle)) handle = host.open(entry.path, HostAccess::read_only);
  if (handle < 0) fail(HostStep::open_positioned, -handle, where);

  enter(files, host, file_number, opened_file(FileMode::positioned, handle, resolved, entry.info), where);
}

void open_scratch(Files& files, std::string_view name, int file_number, Here where) {
  HostFileSystem& host = host_of(files);
  ResolvedName resolved = check_open(files, host, name, file_number, HostStep::open_positioned, where);
  HostEntry entry;
  int error = find_file(host, resolved, HostStep::open_positioned, where, entry);
  if (error != 0 && error != ENOENT) fail(HostStep::open_positioned, error, where);
  // As open_positioned: a read-only file is opened for reading only, and its writes are refused.
  int handle = host.open_own(entry.path, HostAccess::read_write, entry.info);
  if (handle >= 0 && is_read_only(entry.info.mode)) {
    host.close(handle);
    handle = -EACCES;
  }
  if (handle < 0 && is_access_refusal(-handle)) handle = host.open_own(entry.path, HostAccess::read_only, entry.info);
  if (handle < 0) fail(HostStep::open_positioned, -handle, where);
  if (entry.info.size > LARGEST_LENGTH) {
    host.close(handle);
    raise_fatal_error(ERROR_OVERFLOW, where);
  }

  enter(files, host, file_number, opened_file(FileMode::positioned, handle, resolved, entry.info), where);
}

void open_output(Files& files, std::string_view name, int file_number, std::optional<int> record_length,
                 Here where) {
  HostFileSystem& host = host_of(files);
  ResolvedName resolved = check_open(files, host, name, file_number, HostStep::open_output, where);
  // A record length must be 1 to 32767; without one the buffer gets DEFAULT_OUTPUT_BUFFER.
  if (record_length && (*record_length <= 0 || *record_length > MAX_RECORD_LENGTH)) {
    raise_fatal_error(ERROR_ILLEGAL_CALL, where);
  }
  // The name check needs no host lookup; the second check at the found file's device and inode
  // catches an open file reached through a link, as out.bin linked to inter.bin.
  if (is_open_anywhere(files, resolved.full_name)) raise_fatal_error(ERROR_FILE_ALREADY_OPEN, where);
  HostEntry entry;
  const int error = find_file(host, resolved, HostStep::open_output, where, entry);
  if (error != 0 && error != ENOENT) fail(HostStep::open_output, error, where);
  if (error == 0) {
    // A directory's name, and devices or pipes that could hang the program, are no files to write.
    if (!entry.info.is_regular) raise_fatal_error(ERROR_PATH_ACCESS, where);
    if (is_open_anywhere(files, resolved.full_name, &entry.info)) raise_fatal_error(ERROR_FILE_ALREADY_OPEN, where);
    // A read-only file is refused rather than replaced.
    if (is_read_only(entry.info.mode)) raise_fatal_error(ERROR_PATH_ACCESS, where);
  }
  // For a missing file entry.path is where to create it; the existing content stays untouched
  // until close commits the replacement.
  int handle = host.create_replacement(entry.path);
  if (handle < 0) fail(HostStep::open_output, -handle, where);

  OpenFile file = opened_file(FileMode::sequential_output, handle, resolved, entry.info);
  file.buffer_capacity = record_length.value_or(DEFAULT_OUTPUT_BUFFER);
  try {
    // Reserving the whole buffer now keeps print_bytes from allocating; if it cannot, the new
    // handle is closed before the error.
    file.buffer.reserve(static_cast<size_t>(file.buffer_capacity));
  } catch (const std::bad_alloc&) {
    host.close(handle);
    raise_fatal_error(ERROR_OUT_OF_MEMORY, where);
  }
  enter(files, host, file_number, std::move(file), where);
}

int32_t file_length(Files& files, int file_number, Here where) {
  HostFileSystem& host = host_of(files);
  Entry it = find_open(files, file_number, where);
  if (it->second.mode == FileMode::sequential_output) {
    // Pending output is written first, so that the length counts what was printed; a failed write
    // closes the entry and ends the program.
    if (int error_number = write_out(host, it->second)) close_and_fail(files, host, it, error_number, where);
  }
  int64_t length = host.size(it->second.handle);
  if (length < 0) fail(HostStep::transfer, static_cast<int>(-length), where);
  if (length > LARGEST_LENGTH) raise_fatal_error(ERROR_OVERFLOW, where);
  return static_cast<int32_t>(length);
}

int16_t read_word_at(Files& files, int file_number, int32_t position, Here where) {
  uint8_t bytes[2];
  read_bytes_at(files, file_number, position, bytes, where);
  // Little-endian: bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

void read_bytes_at(Files& files, int file_number, int32_t position, std::span<uint8_t> out, Here where) {
  Entry it = find_positioned(files, file_number, position, where);
  if (out.empty()) return;
  // Position 1 is host offset 0. A read may stop at the end of the file and the rest is
  // zero-filled: 2 bytes at position 100 of a 100-byte file give the last byte, then 0.
  int64_t read = host_of(files).read_at(it->second.handle, out.data(), out.size(), position - 1);
  if (read < 0) fail(HostStep::transfer, static_cast<int>(-read), where);
  std::fill(out.begin() + read, out.end(), uint8_t{0});
}

void write_bytes_at(Files& files, int file_number, int32_t position, std::string_view bytes, Here where) {
  Entry it = find_positioned(files, file_number, position, where);
  if (bytes.empty()) return;
  // The last byte must stay at a position that a signed 32-bit length can reach.
  if (static_cast<int64_t>(bytes.size()) > LARGEST_LENGTH - (position - 1)) {
    raise_fatal_error(ERROR_OVERFLOW, where);
  }
  HostFileSystem& host = host_of(files);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t done = 0;
  while (done < bytes.size()) {
    int64_t written = host.write_at(it->second.handle, data + done, bytes.size() - done,
                                    position - 1 + static_cast<int64_t>(done));
    if (written <= 0) {
      int error_number =
          written == 0 ? ERROR_DISK_FULL : error_number_for(HostStep::transfer, static_cast<int>(-written));
      close_and_fail(files, host, it, error_number, where);
    }
    done += static_cast<size_t>(written);
  }
}

void print_bytes(Files& files, int file_number, std::string_view bytes, Here where) {
  Entry it = find_open(files, file_number, where);
  OpenFile& file = it->second;
  if (file.mode != FileMode::sequential_output) raise_fatal_error(ERROR_BAD_FILE_MODE, where);
  // output_length counts every byte printed, flushed or not, and is checked before anything is
  // buffered, so a print that is too long adds nothing.
  if (static_cast<int64_t>(bytes.size()) > LARGEST_LENGTH - file.output_length) {
    raise_fatal_error(ERROR_OVERFLOW, where);
  }
  const auto capacity = static_cast<size_t>(file.buffer_capacity);
  while (!bytes.empty()) {
    // The buffer is flushed only when full and more bytes remain: with capacity 128 and 100
    // buffered, printing 50 fills it with 28, writes it out, then buffers the last 22.
    if (file.buffer.size() >= capacity) {
      if (int error_number = write_out(host_of(files), file)) {
        close_and_fail(files, host_of(files), it, error_number, where);
      }
    }
    size_t take = std::min(capacity - file.buffer.size(), bytes.size());
    file.buffer.append(bytes.data(), take);
    file.output_length += static_cast<int64_t>(take);
    bytes.remove_prefix(take);
  }
}

void close_files(Files& files, std::initializer_list<int> file_numbers, Here where) {
  HostFileSystem& host = host_of(files);
  int first_error = 0;
  // Every listed number is closed even after a failure; numbers not open are skipped, and only the
  // first error is raised once all are done.
  for (int number : file_numbers) {
    auto it = files.open_files.find(number);
    if (it == files.open_files.end()) continue;
    int error_number = close_entry(files, host, it);
    if (first_error == 0) first_error = error_number;
  }
  if (first_error != 0) raise_fatal_error(first_error, where);
}

void close_all_files(Files& files, Here where) {
  HostFileSystem& host = host_of(files);
  int first_error = 0;
  while (!files.open_files.empty()) {
    // close_entry erases the entry, so begin() gives the next one each time.
    int error_number = close_entry(files, host, files.open_files.begin());
    if (first_error == 0) first_error = error_number;
  }
  if (first_error != 0) raise_fatal_error(first_error, where);
}

void abandon_outputs(Files& files) {
  HostFileSystem& host = host_of(files);
  for (auto it = files.open_files.begin(); it != files.open_files.end();) {
    if (it->second.mode != FileMode::sequential_output) {
      ++it;
      continue;
    }
    // Sequential outputs are closed without write_out or commit_replacement, so their buffered
    // bytes are dropped; positioned files stay open.
    host.close(it->second.handle);
    it = files.open_files.erase(it);
  }
}

bool is_open_file(Files& files, std::string_view name) {
  HostFileSystem& host = host_of(files);
  try {
    // Any fatal error along the way, such as a bad name or a missing directory, gives false rather
    // than ending the program.
    ResolvedName resolved = resolve_for_open(host, name, HostStep::open_positioned, Here::current());
    if (is_open_anywhere(files, resolved.full_name)) return true;
    HostEntry entry;
    // A match by name is found without asking the host; only otherwise is the file looked up for
    // its identity.
    if (find_file(host, resolved, HostStep::open_positioned, Here::current(), entry) != 0) return false;
    return is_open_anywhere(files, resolved.full_name, &entry.info);
  } catch (const FatalError&) {
    return false;
  }
}

void delete_file(Files& files, std::string_view name, Here where) {
  HostFileSystem& host = host_of(files);
  ResolvedName resolved = resolve_on_host(host, name, HostStep::remove, where);
  std::string directory;
  if (int error = find_directory(host, resolved, directory)) fail(HostStep::remove, error, where);

  struct Match {
    HostEntry entry;
    std::string full_name;
  };
  std::vector<Match> matches;
  const NameComponent& last = resolved.components.back();
  // A single name matches only an existing regular file; a missing one, a directory or a device
  // leaves no match and gives ERROR_FILE_NOT_FOUND.
  if (last.from_host || !has_wildcard(last.name)) {
    HostEntry entry;
    int error = find_component(host, directory, last, entry);
    if (error != 0 && error != ENOENT) fail(HostStep::remove, error, where);
    if (error == 0 && entry.info.is_regular) matches.push_back({entry, resolved.full_name});
  } else {
    std::vector<std::string> names;
    if (int error = host.list_directory(directory, names)) fail(HostStep::remove, error, where);
    // Sorted so that matches, and the order they are deleted in, do not depend on the host's
    // listing order.
    std::sort(names.begin(), names.end());
    // Keeps the name up to and including its last backslash, "C:\WORK\*.BIN" giving "C:\WORK\", to
    // which each matched short name is added.
    std::string directory_name = resolved.full_name.substr(0, resolved.full_name.rfind('\\') + 1);
    for (const std::string& host_name : names) {
      if (host_name.front() == '.') continue;  // hidden
      // A host name such as "out.bin" becomes "OUT.BIN" before the pattern is tried; names that do
      // not fit the short form are skipped.
      std::string short_name = to_upper_ascii(utf8_to_cp850(host_name));
      if (!is_short_name(short_name) || !matches_wildcard(last.name, short_name)) continue;
      HostEntry entry;
      entry.path = host_path_in(directory, host_name);
      if (host.status(entry.path, entry.info) != 0 || !entry.info.is_regular) continue;
      matches.push_back({entry, directory_name + short_name});
    }
  }
  if (matches.empty()) raise_fatal_error(ERROR_FILE_NOT_FOUND, where);

  // Every match is checked before any is deleted, so that a refusal deletes nothing.
  for (const Match& match : matches) {
    if (is_open_anywhere(files, match.full_name, &match.entry.info)) raise_fatal_error(ERROR_FILE_ALREADY_OPEN, where);
    if (is_read_only(match.entry.info.mode)) raise_fatal_error(ERROR_PATH_ACCESS, where);
  }
  for (const Match& match : matches) {
    // A removal that fails part way leaves the files deleted before it gone.
    if (int error = host.remove(match.entry.path)) fail(HostStep::remove, error, where);
  }
}
