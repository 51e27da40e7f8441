// The file table on the process's own file system, in a temporary directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "files/file_table.h"
#include "files/real_host.h"
#include "support/error_of.h"

namespace {
namespace fs = std::filesystem;


// Each test gets a fresh directory from mkdtemp and a file table whose host treats it as current,
// so relative names land there without changing the process's directory.
struct RealHostTest : testing::Test {
  fs::path directory;
  RealHostFileSystem host;
  Files files;

  RealHostTest() {
    std::string pattern = (fs::temp_directory_path() / "korandel-files-XXXXXX").string();
    directory = ::mkdtemp(pattern.data());
    host.working_directory = directory.string();
    files.host = &host;
  }
  ~RealHostTest() override {
    // A FatalError while closing is swallowed so that remove_all still runs.
    try {
      close_all_files(files);
    } catch (const FatalError&) {
    }
    fs::remove_all(directory);
  }

  std::string contents(const std::string& name) const {
    std::ifstream in(directory / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void make_file(const std::string& name, const std::string& bytes, fs::perms perms = fs::perms(0644)) {
    std::ofstream(directory / name, std::ios::binary) << bytes;
    // Permissions are set after writing, so a read-only file can still be given content.
    fs::permissions(directory / name, perms);
  }

  /// Runs `action` in a child process that may write no file beyond `size_limit` bytes, and returns the
  /// error number that ended it (0 when none did).
  int in_child_with_size_limit(rlim_t size_limit, const std::function<void()>& action) {
    pid_t child = ::fork();
    // In the child, soft and hard limits are equal so the action cannot raise them. The exit
    // status carries the error number, and 200 stands for no error and is turned back into 0 by
    // the parent.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // the write reports EFBIG instead of killing the process
      rlimit limit{size_limit, size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      int error = error_of(action);
      ::_exit(error == 0 ? 200 : error);
    }
    // The child only writes a little; one that is still there after 20 s is stuck and is killed.
    int status = 0;
    // Polls every 5 ms; after 20000 ms the child is killed and reaped, and having not exited it
    // yields -1 below.
    for (int waited_ms = 0; ::waitpid(child, &status, WNOHANG) == 0; waited_ms += 5) {
      if (waited_ms >= 20000) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        break;
      }
      ::usleep(5000);
    }
    // A child ended by a signal, the timeout included, gives -1, which no error number can be.
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 200 ? 0 : WEXITSTATUS(status);
  }
};

TEST_F(RealHostTest, AWriteIsOnDiskWhenItReturns) {
  open_positioned(files, "inter.bin", 3);
  ASSERT_TRUE(fs::exists(directory / "inter.bin"));
  // A descriptor opened apart from the file table reads each byte right after write_bytes_at
  // returns, showing that no write is held back in a buffer. Position p lands at byte offset p -
  // 1.
  int other = ::open((directory / "inter.bin").c_str(), O_RDONLY);  // as another process would see it
  ASSERT_GE(other, 0);
  for (int32_t position = 1; position <= 3; ++position) {
    write_bytes_at(files, 3, position, std::string(1, static_cast<char>(0x80 + position)));
    char seen = 0;
    EXPECT_EQ(::pread(other, &seen, 1, position - 1), 1);
    EXPECT_EQ(static_cast<uint8_t>(seen), 0x80 + position);
    EXPECT_EQ(file_length(files, 3), position);
  }
  ::close(other);
  // Words are little-endian: at position 2 the bytes 0x82 and 0x83 give 0x8382, read as a signed
  // 16-bit value; at 3 only one byte remains, so the high byte is 0; at 4, past the end, the word
  // is 0.
  EXPECT_EQ(read_word_at(files, 3, 2), static_cast<int16_t>(0x8382));
  EXPECT_EQ(read_word_at(files, 3, 3), 0x83);
  EXPECT_EQ(read_word_at(files, 3, 4), 0);
}

TEST_F(RealHostTest, CreatedFilesTakeTheTypedSpellingAndExistingOnesAreFoundInAnyCase) {
  make_file("Pic.Bmp", "BM");
  fs::create_directory(directory / "Sub");
  // "PIC.BMP" finds the existing "Pic.Bmp" without creating a second file, while new files take
  // the typed case, the cut extension and UTF-8 for the code page 850 bytes.
  open_positioned(files, "PIC.BMP", 1);
  open_positioned(files, "sub\\out.bin", 2);
  open_output(files, "image.jpeg", 3, 1);
  open_positioned(files, "\x82t\x82.bin", 4);  // code page 850 inside, UTF-8 on the host
  close_all_files(files);
  EXPECT_FALSE(fs::exists(directory / "PIC.BMP"));
  EXPECT_TRUE(fs::exists(directory / "Sub" / "out.bin"));
  EXPECT_TRUE(fs::exists(directory / "image.jpe"));
  EXPECT_TRUE(fs::exists(directory / "\xC3\xA9t\xC3\xA9.bin"));
  // Deleting by the upper-case name finds the file under its host spelling.
  delete_file(files, "\x82T\x82.BIN");
  EXPECT_FALSE(fs::exists(directory / "\xC3\xA9t\xC3\xA9.bin"));
}

TEST_F(RealHostTest, TheReadOnlyAttributeHoldsWhoeverRunsTheProgram) {
  make_file("PIC.BMP", "BMxy", fs::perms(0444));
  open_positioned(files, "pic.bmp", 1);
  EXPECT_EQ(read_word_at(files, 1, 3), 'x' + 256 * 'y');
  // The refused write also closes the file, as the empty table shows; deletion and an output open
  // are refused the same way, and the content stays as made.
  EXPECT_EQ(error_of([&] { write_bytes_at(files, 1, 1, "Z"); }), ERROR_PATH_ACCESS);
  EXPECT_TRUE(files.open_files.empty());
  EXPECT_EQ(error_of([&] { delete_file(files, "pic.bmp"); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(error_of([&] { open_output(files, "PIC.BMP", 2, 1); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(contents("PIC.BMP"), "BMxy");
}

TEST_F(RealHostTest, AFullDiskDuringPositionedWritesKeepsWhatWasWritten) {
  // A 1000-byte size limit makes the write at position 1001 fail with EFBIG. The child exits with
  // 1 unless it fails exactly there with the file already closed; otherwise the rethrown error
  // becomes its exit status, expected to be ERROR_DISK_FULL.
  int error = in_child_with_size_limit(1000, [&] {
    open_positioned(files, "inter.bin", 3);
    for (int32_t position = 1; position <= 2000; ++position) {
      try {
        write_bytes_at(files, 3, position, "\xC0");
      } catch (const FatalError&) {
        if (position != 1001 || !files.open_files.empty()) ::_exit(1);  // closed at the first byte too many
        throw;
      }
    }
  });
  EXPECT_EQ(error, ERROR_DISK_FULL);
  EXPECT_EQ(contents("inter.bin"), std::string(1000, '\xC0'));
}

TEST_F(RealHostTest, AFullDiskDuringPrintingLeavesTheOldFileAsItWas) {
  make_file("EPROM.BIN", std::string(5000, 'o'));
  // The same limit while printing into an existing 5000-byte file, here failing at print 1002: the
  // old content must survive whole, and the directory must hold nothing else afterwards.
  int error = in_child_with_size_limit(1000, [&] {
    open_output(files, "eprom.bin", 2, 1);
    for (int printed = 1; printed <= 2000; ++printed) {
      try {
        print_bytes(files, 2, std::string(1, static_cast<char>(printed)));
      } catch (const FatalError&) {
        if (printed != 1002 || !files.open_files.empty()) ::_exit(1);
        throw;
      }
    }
  });
  EXPECT_EQ(error, ERROR_DISK_FULL);
  EXPECT_EQ(contents("EPROM.BIN"), std::string(5000, 'o'));
  // No temporary file beside it: the new content had no name.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(RealHostTest, AFileTooLongForASigned32BitLengthIsRefused) {
  make_file("HUGE.BIN", "");
  // 3'000'000'000 exceeds INT32_MAX (2'147'483'647). The check is made when opening and again by
  // file_length once the file has grown after opening.
  fs::resize_file(directory / "HUGE.BIN", 3'000'000'000);  // sparse: takes no room
  EXPECT_EQ(error_of([&] { open_positioned(files, "huge.bin", 1); }), ERROR_OVERFLOW);
  make_file("GROWS.BIN", "ab");
  open_positioned(files, "grows.bin", 1);
  fs::resize_file(directory / "GROWS.BIN", 3'000'000'000);
  EXPECT_EQ(error_of([&] { file_length(files, 1); }), ERROR_OVERFLOW);
  // Position INT32_MAX means offset INT32_MAX - 1, inside the sparse zeros, so the word read is 0.
  EXPECT_EQ(read_word_at(files, 1, INT32_MAX), 0);  // read at its own offset, not a wrapped one
}

TEST_F(RealHostTest, DirectoriesPipesAndHiddenFilesAreNoFilesToOpenOrDelete) {
  fs::create_directory(directory / "DIR");
  ASSERT_EQ(::mkfifo((directory / "PIPE.BIN").c_str(), 0644), 0);
  make_file(".hidden", "");
  make_file("A.TMP", "");
  // A directory and a FIFO exist but cannot be opened, and deleting a directory reports it as not
  // found; "*.*" deletes only A.TMP, leaving the hidden file, the directory and the pipe.
  EXPECT_EQ(error_of([&] { open_positioned(files, "dir", 1); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(error_of([&] { open_positioned(files, "pipe.bin", 1); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(error_of([&] { delete_file(files, "dir"); }), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error_of([&] { open_positioned(files, "nodir\\x.bin", 1); }), ERROR_PATH_NOT_FOUND);
  delete_file(files, "*.*");
  EXPECT_TRUE(fs::exists(directory / ".hidden"));
  EXPECT_TRUE(fs::exists(directory / "DIR"));
  EXPECT_TRUE(fs::exists(directory / "PIPE.BIN"));
  EXPECT_FALSE(fs::exists(directory / "A.TMP"));
}

TEST_F(RealHostTest, WithoutAWorkingDirectoryTheProcesssOwnIsUsed) {
  fs::path before = fs::current_path();
  fs::current_path(directory);
  // With no working directory given, current_directory falls back to getcwd, so the process's own
  // directory is switched to the test directory and restored before the check.
  RealHostFileSystem own;
  Files own_files;
  own_files.host = &own;
  open_output(own_files, "out.bin", 1, std::nullopt);
  print_bytes(own_files, 1, "xyz");
  close_all_files(own_files);
  fs::current_path(before);
  EXPECT_EQ(contents("out.bin"), "xyz");
}
}  // namespace
