// The file table: files opened under numbers 1 to 255, in positioned or sequential-output mode, and the
// operations on them. Every failure ends the program with its error number (raise_fatal_error).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "console/program_end.h"

struct HostFileSystem;

constexpr int MAX_FILE_NUMBER = 255;
constexpr int DEFAULT_OUTPUT_BUFFER = 512;
constexpr int MAX_NAME_CHARS = 129;

enum class FileMode { positioned, sequential_output };

struct OpenFile {
  FileMode mode = FileMode::positioned;
  int handle = -1;        // the host's handle
  std::string full_name;  // as resolve_name gives it: "C:\DIR\NAME.EXT"
  // The host's identity of the file, so that another name of it (a link) is known as the same file.
  uint64_t device = 0;
  uint64_t inode = 0;
  // Sequential output only: the bytes go to a new file that takes the name at the close.
  int buffer_capacity = DEFAULT_OUTPUT_BUFFER;
  std::string buffer;
  int64_t output_length = 0;  // bytes printed since the open: the file's length once written out
};

struct Files {
  HostFileSystem* host = nullptr;  // nullptr: the process's own file system (real_host_file_system)
  std::map<int, OpenFile> open_files{};  // by file number; "{}" lets `Files files{&host};` build warning-free
};

using Here = std::source_location;

/// True when `name` designates an existing file (or directory). The name is judged as open_positioned judges it:
/// errors 52, 64, 68 and 76 end the program; nothing is created.
bool file_exists(Files& files, std::string_view name, Here where = Here::current());

/// Opens `name` for reading and writing at positions (falling back to writing only, then reading only),
/// creating it empty when missing. Errors 52, 55, 64, 68, 75, 76, ...; 6 for a file longer than a byte
/// position can count.
void open_positioned(Files& files, std::string_view name, int file_number, Here where = Here::current());

/// open_positioned for a scratch file of the program's own: it is never followed through a symbolic link, and
/// a link, a file of another kind or owner, or a file with other names is refused with error 75.
void open_scratch(Files& files, std::string_view name, int file_number, Here where = Here::current());

/// Opens `name` for sequential output; `record_length` is the buffer capacity (512 when none). The bytes go to a
/// new file that replaces the old one only when it is closed complete, so that a failed or interrupted output
/// leaves the old file as it was. Error 55 when the file is open under any number.
void open_output(Files& files, std::string_view name, int file_number, std::optional<int> record_length,
                 Here where = Here::current());

/// The size of the file in bytes (a sequential-output file's buffer is written out first); error 6 when it
/// has grown past what a signed 32-bit length holds.
int32_t file_length(Files& files, int file_number, Here where = Here::current());

/// The two bytes at `position` (from 1) as a signed 16-bit little-endian value; bytes beyond the end count as 0.
int16_t read_word_at(Files& files, int file_number, int32_t position, Here where = Here::current());

/// Reads out.size() bytes from `position` (from 1) into `out`; bytes beyond the end read as 0. The same errors
/// as read_word_at; the bulk form of it for reading a picture row at once.
void read_bytes_at(Files& files, int file_number, int32_t position, std::span<uint8_t> out,
                   Here where = Here::current());

/// Writes `bytes` at `position` (from 1); they are in the file when this returns. A full disk closes the
/// file and ends with error 61.
void write_bytes_at(Files& files, int file_number, int32_t position, std::string_view bytes,
                    Here where = Here::current());

/// Appends `bytes` to a sequential-output file through its buffer, unchanged, nothing added.
void print_bytes(Files& files, int file_number, std::string_view bytes, Here where = Here::current());

/// Closes the listed numbers in order; numbers that are not open are passed over.
void close_files(Files& files, std::initializer_list<int> file_numbers, Here where = Here::current());

/// Closes every open file; when a buffer fails to be written out, ends with its error once all are closed.
void close_all_files(Files& files, Here where = Here::current());

/// Closes every sequential-output file without putting its new content in place: its old file stays as it was.
void abandon_outputs(Files& files);

/// True when `name` designates a file open under any number, by that name or another (a link). A name that
/// cannot be resolved designates no open file; nothing ends the program.
bool is_open_file(Files& files, std::string_view name);

/// Deletes the ordinary files that `name` (wildcards allowed) designates. Errors 53, 55, 64, 68, 75.
void delete_file(Files& files, std::string_view name, Here where = Here::current());
