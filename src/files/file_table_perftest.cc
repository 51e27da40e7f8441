// The cost of one byte through the file table against the bare system call that carries it: a build makes
// 524,288 of each kind, and the table should add little to the system calls themselves.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/file_table.h"
#include "files/real_host.h"

namespace {
namespace fs = std::filesystem;
// The length of one cycle: the positional benchmarks wrap their offset modulo this, and the
// appending ones start over after this many bytes, so no scratch file grows past it.
constexpr int32_t IMAGE_BYTES = 524288;

// A fresh directory per benchmark: mkdtemp replaces the X's to make a unique name, and the
// destructor removes it with everything inside, so each run starts from an empty directory.
struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "korandel-perf-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
};

// Baseline for BM_write_bytes_at: a one-byte pwrite at offsets 0 to IMAGE_BYTES - 1, cycling.
void BM_plain_pwrite(benchmark::State& state) {
  ScratchDirectory scratch;
  int fd = ::open((scratch.path / "inter.bin").c_str(), O_RDWR | O_CREAT, 0644);
  int64_t offset = 0;
  for (auto _ : state) {
    char byte = static_cast<char>(offset);
    benchmark::DoNotOptimize(::pwrite(fd, &byte, 1, offset));
    offset = (offset + 1) % IMAGE_BYTES;
  }
  ::close(fd);
}
BENCHMARK(BM_plain_pwrite);

void BM_write_bytes_at(benchmark::State& state) {
  ScratchDirectory scratch;
  RealHostFileSystem host(scratch.path.string());
  Files files;
  files.host = &host;
  open_positioned(files, "inter.bin", 3);
  int32_t position = 1;
  for (auto _ : state) {
    char byte = static_cast<char>(position);
    write_bytes_at(files, 3, position, std::string_view(&byte, 1));
    // Positions count from 1, so this runs 1 to IMAGE_BYTES and wraps: at 524288 it gives 524288 %
    // 524288 + 1 = 1.
    position = position % IMAGE_BYTES + 1;
  }
  close_all_files(files);
}
BENCHMARK(BM_write_bytes_at);

void BM_plain_pread_word(benchmark::State& state) {
  ScratchDirectory scratch;
  int fd = ::open((scratch.path / "inter.bin").c_str(), O_RDWR | O_CREAT, 0644);
  // Sizing the file first makes every pread land inside it.
  if (::ftruncate(fd, IMAGE_BYTES) != 0) state.SkipWithError("cannot size the scratch file");
  int64_t offset = 0;
  for (auto _ : state) {
    unsigned char bytes[2] = {0, 0};
    benchmark::DoNotOptimize(::pread(fd, bytes, 2, offset));
    benchmark::DoNotOptimize(bytes);
    // The fixed stride scatters the reads across the file, wrapping modulo IMAGE_BYTES.
    offset = (offset + 7919) % IMAGE_BYTES;
  }
  ::close(fd);
}
BENCHMARK(BM_plain_pread_word);

void BM_read_word_at(benchmark::State& state) {
  ScratchDirectory scratch;
  RealHostFileSystem host(scratch.path.string());
  Files files;
  files.host = &host;
  open_positioned(files, "inter.bin", 1);
  // One byte at the last position makes the file IMAGE_BYTES long, so the reads below fall inside
  // it, as in the baseline.
  write_bytes_at(files, 1, IMAGE_BYTES, "\x40");
  int32_t offset = 0;
  for (auto _ : state) {
    // offset + 1 turns the 0-based offset into a position from 1.
    benchmark::DoNotOptimize(read_word_at(files, 1, offset + 1));
    offset = (offset + 7919) % IMAGE_BYTES;
  }
  close_all_files(files);
}
BENCHMARK(BM_read_word_at);

void BM_plain_write(benchmark::State& state) {
  ScratchDirectory scratch;
  // With O_APPEND each write lands at the current end, even after the ftruncate below empties the
  // file.
  int fd = ::open((scratch.path / "eprom.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int64_t written = 0;
  for (auto _ : state) {
    char byte = static_cast<char>(written);
    benchmark::DoNotOptimize(::write(fd, &byte, 1));
    if (++written == IMAGE_BYTES) {
      if (::ftruncate(fd, 0) != 0) state.SkipWithError("cannot empty the scratch file");
      written = 0;
    }
  }
  ::close(fd);
}
BENCHMARK(BM_plain_write);

void BM_print_bytes(benchmark::State& state) {
  ScratchDirectory scratch;
  RealHostFileSystem host(scratch.path.string());
  Files files;
  files.host = &host;
  // A record length of 1 gives a one-byte buffer, so each byte is written out when the next is
  // printed, which matches the one write per byte of the baseline.
  open_output(files, "eprom.bin", 2, 1);
  int64_t printed = 0;
  for (auto _ : state) {
    char byte = static_cast<char>(printed);
    print_bytes(files, 2, std::string_view(&byte, 1));
    if (++printed == IMAGE_BYTES) {
      // The close, which puts the new file in place, and the reopen are kept out of the measured
      // time.
      state.PauseTiming();
      close_all_files(files);
      open_output(files, "eprom.bin", 2, 1);
      printed = 0;
      state.ResumeTiming();
    }
  }
  close_all_files(files);
}
BENCHMARK(BM_print_bytes);
}  // namespace

BENCHMARK_MAIN();
