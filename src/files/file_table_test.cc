/*
 * Exercises the file table against MemoryHostFileSystem, an in-memory host whose current directory
 * the fixture sets to /work, so relative names land there and full names read as C:\WORK\.... Each
 * case drives the calls declared in file_table.h and checks the outcome three ways: the host's
 * stored contents and nodes, its per-call counters (call_count, open_handle_count), and error_of,
 * which runs an action and gives the error number it ended with, 0 when it returned normally. Host
 * faults are injected with fail_next, which makes the next call of one kind fail with a given
 * errno, and with set_free_space, which caps how many more bytes fit.
 */
#include "files/file_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "files/memory_host.h"
#include "support/error_of.h"

namespace {

// Every byte value 0 to 255 once, so an output test shows that no byte is translated or dropped.
std::string all_bytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct FileTableTest : testing::Test {
  MemoryHostFileSystem host;
  Files files{&host};

  FileTableTest() { host.set_current_directory("/work"); }

  // One call per byte, so the buffer fills and is written out at every possible boundary.
  void print_each(int number, std::string_view bytes) {
    for (char byte : bytes) print_bytes(files, number, std::string_view(&byte, 1));
  }
};

TEST_F(FileTableTest, ReadWordAtTakesTwoBytesLittleEndianWithZerosBeyondTheEnd) {
  host.add_file("/work/DATA.BIN", std::string("\x01\x02\x80\xFF\x7F", 5));
  open_positioned(files, "data.bin", 1);
  const std::pair<int32_t, int16_t> cases[] = {
      {1, 0x0201},
      {2, static_cast<int16_t>(0x8002)},  // following byte 255: negative, low byte 2
      {3, -128},                          // 0xFF80: low byte 128
      {4, 0x7FFF},
      {5, 0x7F},  // the last byte: the high byte is 0
      {6, 0},     // beyond the end
      {1000000, 0},
  };
  for (auto [position, value] : cases) EXPECT_EQ(read_word_at(files, 1, position), value) << position;
  // Reading, even far past the end, neither changes the file nor lengthens it.
  EXPECT_EQ(host.contents("/work/DATA.BIN"), std::string("\x01\x02\x80\xFF\x7F", 5));
  EXPECT_EQ(file_length(files, 1), 5);
}

TEST_F(FileTableTest, ReadBytesAtReadsARowInOneHostCallWithZerosBeyondTheEnd) {
  host.add_file("/work/DATA.BIN", "abcdef");
  open_positioned(files, "data.bin", 1);
  // Filled with 0xAA first, so the zeros expected afterwards show that bytes past the end are
  // written as 0 and not left untouched.
  std::vector<uint8_t> row(5, 0xAA);
  int64_t reads_before = host.call_count(HostCall::read_at);
  read_bytes_at(files, 1, 4, row);
  EXPECT_EQ(host.call_count(HostCall::read_at), reads_before + 1);
  // Position 4 is 'd'; five bytes from there reach 'f', and the two past the end read as 0.
  EXPECT_EQ(row, (std::vector<uint8_t>{'d', 'e', 'f', 0, 0}));
  read_bytes_at(files, 1, 100, row);
  EXPECT_EQ(row, std::vector<uint8_t>(5, 0));
}

TEST_F(FileTableTest, MisuseEndsWithItsErrorNumber) {
  host.add_file("/work/A.BIN", "ab");
  open_positioned(files, "a.bin", 1);
  open_output(files, "out.bin", 2, 1);
  std::vector<uint8_t> row(2);
  // Each label begins with its expected error number, which std::stoi takes from the leading
  // digits: "63 position 0" gives 63.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"63 position 0", [&] { read_word_at(files, 1, 0); }},
      {"63 position -1", [&] { write_bytes_at(files, 1, -1, "x"); }},
      {"63 row at 0", [&] { read_bytes_at(files, 1, 0, row); }},
      {"52 not open", [&] { read_word_at(files, 9, 1); }},
      {"52 not open", [&] { write_bytes_at(files, 9, 1, "x"); }},
      {"52 not open", [&] { print_bytes(files, 9, "x"); }},
      {"52 not open", [&] { file_length(files, 9); }},
      {"54 read output", [&] { read_word_at(files, 2, 1); }},
      {"54 row output", [&] { read_bytes_at(files, 2, 1, row); }},
      {"54 write output", [&] { write_bytes_at(files, 2, 1, "x"); }},
      {"54 print positioned", [&] { print_bytes(files, 1, "x"); }},
      {"52 empty name", [&] { open_positioned(files, "", 3); }},
      {"52 empty name", [&] { open_output(files, "", 3, 1); }},
      {"52 number 0", [&] { open_positioned(files, "b.bin", 0); }},
      {"52 number 256", [&] { open_output(files, "b.bin", 256, 1); }},
      {"55 number in use", [&] { open_positioned(files, "b.bin", 1); }},
      {"55 number in use", [&] { open_output(files, "b.bin", 2, std::nullopt); }},
      {"5 record 0", [&] { open_output(files, "b.bin", 3, 0); }},
      {"5 record -1", [&] { open_output(files, "b.bin", 3, -1); }},
      {"5 record 32768", [&] { open_output(files, "b.bin", 3, 32768); }},
      {"64 wildcard", [&] { open_positioned(files, "*.bin", 3); }},
      {"64 wildcard", [&] { open_output(files, "b?.bin", 3, 1); }},
      {"64 bad name", [&] { open_positioned(files, "picture123.bmp", 3); }},
      {"64 bad name", [&] { open_positioned(files, "my+pic.bmp", 3); }},
      {"64 bad name", [&] { open_positioned(files, ".bmp", 3); }},
      {"64 bad name", [&] { delete_file(files, "my+pic.bmp"); }},
      {"68 drive", [&] { open_positioned(files, "D:b.bin", 3); }},
      {"68 drive", [&] { delete_file(files, "E:\\b.bin"); }},
      {"76 no directory", [&] { open_positioned(files, "nodir\\b.bin", 3); }},
      {"76 no directory", [&] { open_output(files, "\\nodir\\b.bin", 3, 1); }},
      {"76 a file as directory", [&] { open_positioned(files, "a.bin\\b.bin", 3); }},
      {"75 a directory", [&] { open_positioned(files, "\\work", 3); }},
      {"75 a directory", [&] { open_output(files, ".", 3, 1); }},
      {"53 nothing to delete", [&] { delete_file(files, "none.bin"); }},
      {"53 nothing to delete", [&] { delete_file(files, "*.none"); }},
      {"53 a directory", [&] { delete_file(files, "..\\work"); }},
      {"55 delete open", [&] { delete_file(files, "A.BIN"); }},
      {"55 delete open", [&] { delete_file(files, "*.bin"); }},
  };
  for (const auto& [label, action] : cases) {
    EXPECT_EQ(error_of(action), std::stoi(label)) << label;
  }
  // None of the refused opens created b.bin, and the deletes refused with 55 left A.BIN in place.
  EXPECT_FALSE(host.has_file("/work/b.bin"));
  EXPECT_TRUE(host.has_file("/work/A.BIN"));
}

TEST_F(FileTableTest, OpenPositionedCreatesAMissingFileWithTheTypedSpelling) {
  open_positioned(files, "out.bin", 1);
  open_positioned(files, "image.jpeg", 2);
  // No directory Sub.Dir exists yet, so the missing path gives 76 and nothing is created.
  EXPECT_EQ(error_of([&] { open_positioned(files, "Sub.Dir/New.Bin", 3); }), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(host.has_file("/work/out.bin"));
  // The typed ".jpeg" is kept to three characters, and the full name is in upper case with
  // backslashes.
  EXPECT_TRUE(host.has_file("/work/image.jpe"));
  EXPECT_EQ(file_length(files, 1), 0);
  EXPECT_EQ(files.open_files.at(2).full_name, "C:\\WORK\\IMAGE.JPE");
  EXPECT_EQ(files.open_files.at(2).mode, FileMode::positioned);
  // A directory is looked for among directories: the file of the exact spelling is passed over.
  host.add_directory("/work/sub.dir");
  host.add_file("/work/Sub.Dir", "a file of a near spelling");
  EXPECT_EQ(error_of([&] { open_positioned(files, "Sub.Dir/New.Bin", 4); }), 0);
  // The new file takes the typed spelling New.Bin inside the directory found as sub.dir.
  EXPECT_TRUE(host.has_file("/work/sub.dir/New.Bin"));
}

TEST_F(FileTableTest, FileExistsJudgesTheNameAsAnOpenWouldAndCreatesNothing) {
  host.add_file("/work/Pic.Bmp", "x");
  host.add_directory("/work/sub");
  EXPECT_TRUE(file_exists(files, "PIC.BMP"));
  EXPECT_TRUE(file_exists(files, ".\\pic.bmp"));
  EXPECT_TRUE(file_exists(files, "sub"));  // an open then reports the directory's name
  EXPECT_FALSE(file_exists(files, "nothere.bmp"));
  EXPECT_FALSE(host.has_file("/work/nothere.bmp"));
  EXPECT_EQ(error_of([&] { file_exists(files, "my+pic.bmp"); }), ERROR_BAD_FILE_NAME);
  EXPECT_EQ(error_of([&] { file_exists(files, "picture123.bmp"); }), ERROR_BAD_FILE_NAME);
  EXPECT_EQ(error_of([&] { file_exists(files, "pic*.bmp"); }), ERROR_BAD_FILE_NAME);
  EXPECT_EQ(error_of([&] { file_exists(files, "nodir\\pic.bmp"); }), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(error_of([&] { file_exists(files, "D:pic.bmp"); }), ERROR_DEVICE_UNAVAILABLE);
}

// With several spellings present, the exact one wins; otherwise byte order decides, and upper-case
// letters sort before lower-case, so "INTER.BIN" comes before "Inter.bin" and "inter.bin".
TEST_F(FileTableTest, ComponentsAreFoundCaseInsensitivelyTheExactSpellingFirst) {
  host.add_file("/work/Pictures/Pic.Bmp", "mixed");
  host.add_file("/work/inter.bin", "lower");
  host.add_file("/work/INTER.BIN", "upper");
  host.add_file("/work/Inter.bin", "mixed");
  open_positioned(files, "pictures\\PIC.BMP", 1);
  open_positioned(files, "inter.bin", 2);
  open_positioned(files, "INTER.BIN", 3);
  open_positioned(files, "inter.BIN", 4);  // no exact spelling: the first in byte order
  std::vector<uint8_t> bytes(5);
  const std::pair<int, const char*> cases[] = {{1, "mixed"}, {2, "lower"}, {3, "upper"}, {4, "upper"}};
  for (auto [number, expected] : cases) {
    read_bytes_at(files, number, 1, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << number;
  }
  EXPECT_EQ(host.nodes.size(), 7u);  // nothing created
}

TEST_F(FileTableTest, WritesReachTheFileBeforeTheyReturn) {
  open_positioned(files, "inter.bin", 3);
  // The first open created inter.bin; this one finds it case-insensitively, so both numbers reach
  // the same file.
  open_positioned(files, "INTER.BIN", 1);  // the same file under two numbers
  write_bytes_at(files, 3, 1, "\x80");
  write_bytes_at(files, 3, 2, "\xC0");
  EXPECT_EQ(host.contents("/work/inter.bin"), "\x80\xC0");
  EXPECT_EQ(file_length(files, 1), 2);
  // Written through number 3 and read through number 1 at once: low byte 0x80, high byte 0xC0.
  EXPECT_EQ(read_word_at(files, 1, 1), static_cast<int16_t>(0xC080));
  write_bytes_at(files, 3, 5, "xy");  // beyond the end: the file reaches the last byte written
  EXPECT_EQ(file_length(files, 3), 6);
  // An empty write changes neither the bytes nor the length.
  write_bytes_at(files, 3, 1, "");
  EXPECT_EQ(file_length(files, 3), 6);
}

TEST_F(FileTableTest, RewritingALongerFileKeepsItsLengthAndItsTail) {
  // The old file is 1000 bytes longer than the rewritten part, and its tail holds varying bytes so
  // that a shifted or lost tail would show.
  std::string old_bytes(524288 + 1000, '\x11');
  for (size_t i = 524288; i < old_bytes.size(); ++i) old_bytes[i] = static_cast<char>(i);
  host.add_file("/work/INTER.BIN", old_bytes);
  open_positioned(files, "inter.bin", 3);
  for (int32_t position = 1; position <= 524288; ++position) write_bytes_at(files, 3, position, "\x40");
  close_all_files(files);
  std::string now = host.contents("/work/INTER.BIN");
  EXPECT_EQ(now.size(), old_bytes.size());
  EXPECT_EQ(now.substr(0, 524288), std::string(524288, '\x40'));
  // A positioned open does not cut the file: the tail past the last byte written stays as it was.
  EXPECT_EQ(now.substr(524288), old_bytes.substr(524288));
}

TEST_F(FileTableTest, OutputHoldsExactlyThePrintedBytesWhateverTheBuffer) {
  // CR, LF and 0x1A sit among the bytes to show that they too pass through unchanged.
  const std::string printed = all_bytes() + "\r\n\x1A" + all_bytes();
  // Record lengths 1, 3, the default and 32767, each with 0, 1, 5 and all bytes printed; the
  // 2000-byte old file is put back before each round, so a short output that kept the old tail
  // would fail the check.
  for (std::optional<int> record : {std::optional<int>(1), std::optional<int>(3), std::optional<int>(),
                                    std::optional<int>(32767)}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{5}, printed.size()}) {
      host.add_file("/work/EPROM.BIN", std::string(2000, 'o'));
      open_output(files, "eprom.bin", 2, record);
      print_each(2, printed.substr(0, count));
      close_files(files, {2});
      EXPECT_EQ(host.contents("/work/EPROM.BIN"), printed.substr(0, count))
          << "record " << record.value_or(0) << " count " << count;
    }
  }
  // Every close released its host handles, including those of the new files.
  EXPECT_EQ(host.open_handle_count(), 0u);
}

TEST_F(FileTableTest, WithRecordLengthOneEachByteIsWrittenWhenTheNextIsPrinted) {
  open_output(files, "eprom.bin", 2, 1);
  EXPECT_EQ(files.open_files.at(2).buffer_capacity, 1);
  print_bytes(files, 2, "a");
  EXPECT_EQ(host.call_count(HostCall::append), 0);
  // Printing "b" writes out the waiting "a", and "c" writes out "b", so two appends have happened
  // while "c" still waits.
  print_bytes(files, 2, "b");
  print_bytes(files, 2, "c");
  EXPECT_EQ(host.call_count(HostCall::append), 2);
  EXPECT_EQ(file_length(files, 2), 3);  // writes the waiting byte out
  EXPECT_FALSE(host.has_file("/work/eprom.bin"));  // the new file takes its name at the close
  close_all_files(files);
  EXPECT_EQ(host.contents("/work/eprom.bin"), "abc");
  // The close adds no append, since file_length already wrote out the last waiting byte.
  EXPECT_EQ(host.call_count(HostCall::append), 3);
}

TEST_F(FileTableTest, AnOutputNameOpenUnderAnotherNumberIsRefusedInAnySpelling) {
  host.add_file("/work/inter.bin", "keep");
  open_positioned(files, "inter.bin", 1);
  for (const char* spelling : {"inter.bin", "INTER.BIN", ".\\inter.bin", "C:inter.bin", "..\\WORK\\Inter.Bin",
                               "\\work\\inter.bin", "c:/WORK/./inter.bin"}) {
    int64_t opens = host.call_count(HostCall::open);
    EXPECT_EQ(error_of([&] { open_output(files, spelling, 2, 1); }), ERROR_FILE_ALREADY_OPEN) << spelling;
    // Each spelling resolves to the open file and is refused before any host open is tried, so the
    // old contents and the single table entry remain.
    EXPECT_EQ(host.call_count(HostCall::open), opens) << spelling;
  }
  EXPECT_EQ(host.contents("/work/inter.bin"), "keep");
  EXPECT_EQ(files.open_files.size(), 1u);
}

TEST_F(FileTableTest, ClosingPassesOverNumbersThatAreNotOpen) {
  open_positioned(files, "a.bin", 1);
  open_positioned(files, "b.bin", 2);
  open_positioned(files, "c.bin", 3);
  close_files(files, {7});
  EXPECT_EQ(files.open_files.size(), 3u);
  close_files(files, {1, 7, 3});
  ASSERT_EQ(files.open_files.size(), 1u);
  EXPECT_EQ(files.open_files.count(2), 1u);
  close_all_files(files);
  EXPECT_TRUE(files.open_files.empty());
  EXPECT_EQ(host.open_handle_count(), 0u);
  // A second close_all_files on an empty table does nothing and raises no error.
  close_all_files(files);
}

TEST_F(FileTableTest, AnOutputFileWithNothingPrintedIsEmptiedAtTheClose) {
  host.add_file("/work/OUT.BIN", "old contents");
  open_output(files, "out.bin", 2, std::nullopt);
  EXPECT_EQ(host.contents("/work/OUT.BIN"), "old contents");  // nothing is cut before the first write-out
  close_all_files(files);
  // Even with nothing printed, the close replaces the old file with an empty one.
  EXPECT_EQ(host.contents("/work/OUT.BIN"), "");
}

TEST_F(FileTableTest, DeleteFileTakesOrdinaryFilesOnly) {
  host.add_file("/work/inter.bin", "x");
  delete_file(files, "INTER.BIN");
  EXPECT_FALSE(host.has_file("/work/inter.bin"));

  host.add_file("/work/a.tmp", "");
  host.add_file("/work/B.TMP", "");
  host.add_file("/work/.c.tmp", "");         // hidden
  host.add_file("/work/longname123.tmp", "");  // no name that can be typed
  host.add_directory("/work/D.TMP");
  host.add_file("/work/keep.bin", "");
  // The wildcard matches case-insensitively (a.tmp and B.TMP) but spares the hidden file, the name
  // that cannot be typed, the directory and the name that does not match.
  delete_file(files, "*.tmp");
  EXPECT_FALSE(host.has_file("/work/a.tmp"));
  EXPECT_FALSE(host.has_file("/work/B.TMP"));
  EXPECT_TRUE(host.has_file("/work/.c.tmp"));
  EXPECT_TRUE(host.has_file("/work/longname123.tmp"));
  EXPECT_TRUE(host.nodes.count("/work/D.TMP"));
  EXPECT_TRUE(host.has_file("/work/keep.bin"));
  // Nothing matching is left, so a second delete ends with 53.
  EXPECT_EQ(error_of([&] { delete_file(files, "*.tmp"); }), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTableTest, AReadOnlyFileIsReadButNeitherWrittenNorDeleted) {
  host.add_file("/work/PIC.BMP", "BMdata", 0444);
  // The read-write and write-only forms are refused, so the file opens for reading only.
  open_positioned(files, "pic.bmp", 1);
  EXPECT_EQ(read_word_at(files, 1, 1), 'B' + 256 * 'M');
  EXPECT_EQ(file_length(files, 1), 6);
  EXPECT_EQ(error_of([&] { write_bytes_at(files, 1, 1, "x"); }), ERROR_PATH_ACCESS);
  // The refused write also took the file out of the table.
  EXPECT_EQ(files.open_files.count(1), 0u);
  EXPECT_EQ(error_of([&] { delete_file(files, "pic.bmp"); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(error_of([&] { open_output(files, "pic.bmp", 2, 1); }), ERROR_PATH_ACCESS);
  EXPECT_EQ(host.contents("/work/PIC.BMP"), "BMdata");
  // A wildcard that meets a read-only file deletes nothing.
  host.add_file("/work/OTHER.BMP", "");
  // The read-only match makes the whole delete fail before OTHER.BMP is removed.
  EXPECT_EQ(error_of([&] { delete_file(files, "*.bmp"); }), ERROR_PATH_ACCESS);
  EXPECT_TRUE(host.has_file("/work/OTHER.BMP"));
}

TEST_F(FileTableTest, AccessFormsFallBackToWritingOnlyThenReadingOnly) {
  host.add_file("/work/A.BIN", "a");
  // Only the first open, the read-write form, is refused; the write-only form then succeeds, so
  // two open calls are counted.
  host.fail_next(HostCall::open, EACCES);
  open_positioned(files, "a.bin", 1);  // writing only
  EXPECT_EQ(error_of([&] { read_word_at(files, 1, 1); }), ERROR_PATH_ACCESS);
  write_bytes_at(files, 1, 2, "b");
  EXPECT_EQ(host.contents("/work/A.BIN"), "ab");
  EXPECT_EQ(host.call_count(HostCall::open), 2);

  host.fail_next(HostCall::open, EIO);  // not a refusal of access: no other form is tried
  EXPECT_EQ(error_of([&] { open_positioned(files, "a.bin", 2); }), ERROR_DEVICE_IO);
  EXPECT_EQ(host.call_count(HostCall::open), 3);
}

TEST_F(FileTableTest, AFullDiskDuringPositionedWritesClosesTheFileAndKeepsWhatWasWritten) {
  open_positioned(files, "inter.bin", 3);
  host.set_free_space(10);
  int error = 0;
  int32_t position = 1;
  // The loop still advances position after the failing write, so position - 1 names the write that
  // failed: 10 bytes fit, and the eleventh fails.
  for (; position <= 20 && error == 0; ++position) {
    error = error_of([&] { write_bytes_at(files, 3, position, "\xC0"); });
  }
  EXPECT_EQ(error, ERROR_DISK_FULL);
  EXPECT_EQ(position - 1, 11);
  EXPECT_EQ(host.contents("/work/inter.bin"), std::string(10, '\xC0'));
  // The failure closed the file and released its handle.
  EXPECT_TRUE(files.open_files.empty());
  EXPECT_EQ(host.open_handle_count(), 0u);

  // A write of several bytes that half fits keeps the half.
  open_positioned(files, "other.bin", 1);
  host.set_free_space(3);
  EXPECT_EQ(error_of([&] { write_bytes_at(files, 1, 1, "abcdef"); }), ERROR_DISK_FULL);
  EXPECT_EQ(host.contents("/work/other.bin"), "abc");
}

TEST_F(FileTableTest, AFullDiskDuringPrintingClosesTheFileAndLeavesTheOldOneAsItWas) {
  host.add_file("/work/eprom.bin", "an older image");
  open_output(files, "eprom.bin", 2, 1);
  host.set_free_space(10);
  int error = 0;
  int printed = 0;
  while (printed < 20 && error == 0) {
    error = error_of([&] { print_bytes(files, 2, "\x55"); });
    ++printed;
  }
  EXPECT_EQ(error, ERROR_DISK_FULL);
  // With a one-byte buffer, byte n is written out only when byte n + 1 is printed: ten bytes fit,
  // and the write-out of the eleventh fails.
  EXPECT_EQ(printed, 12);  // the eleventh byte is written out when the twelfth is printed
  // The new file was never put in place, so the old image keeps its name and bytes.
  EXPECT_EQ(host.contents("/work/eprom.bin"), "an older image");
  EXPECT_TRUE(files.open_files.empty());
  EXPECT_EQ(host.open_handle_count(), 0u);
}

TEST_F(FileTableTest, AFailedWriteOutAtTheCloseStillClosesEveryFile) {
  open_output(files, "a.bin", 1, std::nullopt);
  open_output(files, "b.bin", 2, std::nullopt);
  open_positioned(files, "c.bin", 3);
  print_bytes(files, 1, "aaaa");
  print_bytes(files, 2, "bbbb");
  // Room for six bytes: a.bin's four fit, b.bin's four do not, and number 3 must still be closed
  // after the failure.
  host.set_free_space(6);
  EXPECT_EQ(error_of([&] { close_all_files(files); }), ERROR_DISK_FULL);
  EXPECT_TRUE(files.open_files.empty());
  EXPECT_EQ(host.open_handle_count(), 0u);
  EXPECT_EQ(host.contents("/work/a.bin"), "aaaa");
  EXPECT_FALSE(host.has_file("/work/b.bin"));  // cut short: not put in place
}

TEST_F(FileTableTest, HostFaultsEndWithTheirNumbers) {
  host.add_file("/work/A.BIN", "abc");
  struct Case {
    HostCall call;
    int host_error;
    int expected;
    std::function<void()> action;
  };
  // EMFILE gives different numbers at an open and at creating a replacement, and EBUSY on a
  // removal gives ERROR_FILE_NOT_FOUND.
  const Case cases[] = {
      {HostCall::read_at, EIO, ERROR_DEVICE_IO, [&] { read_word_at(files, 1, 1); }},
      {HostCall::write_at, EIO, ERROR_DEVICE_IO, [&] { write_bytes_at(files, 1, 1, "x"); }},
      {HostCall::write_at, EROFS, ERROR_PERMISSION_DENIED, [&] { write_bytes_at(files, 1, 1, "x"); }},
      {HostCall::size, EIO, ERROR_DEVICE_IO, [&] { file_length(files, 1); }},
      {HostCall::commit_replacement, EIO, ERROR_DEVICE_IO, [&] { close_files(files, {2}); }},
      {HostCall::append, ENOSPC, ERROR_DISK_FULL, [&] { print_bytes(files, 2, "xy"); }},
      {HostCall::close, EIO, ERROR_DEVICE_IO, [&] { close_files(files, {1}); }},
      {HostCall::create, ENOSPC, ERROR_DISK_FULL, [&] { open_positioned(files, "new.bin", 3); }},
      {HostCall::create_replacement, EMLINK, ERROR_TOO_MANY_FILES, [&] { open_output(files, "new.bin", 3, 1); }},
      {HostCall::open, EMFILE, ERROR_PATH_ACCESS, [&] { open_positioned(files, "a.bin", 3); }},
      {HostCall::create_replacement, EMFILE, ERROR_TOO_MANY_FILES, [&] { open_output(files, "new.bin", 3, 1); }},
      {HostCall::list_directory, EIO, ERROR_DEVICE_IO, [&] { open_positioned(files, "lower\\a.bin", 3); }},
      {HostCall::remove, EACCES, ERROR_PATH_ACCESS, [&] { close_all_files(files), delete_file(files, "a.bin"); }},
      {HostCall::remove, EBUSY, ERROR_FILE_NOT_FOUND, [&] { close_all_files(files), delete_file(files, "a.bin"); }},
  };
  // Each case starts from the same state: A.BIN as number 1 and out.bin as number 2 with one byte
  // waiting, so printing "xy" forces an append and closing number 2 forces the replacement to be
  // put in place.
  for (const Case& c : cases) {
    close_all_files(files);
    open_positioned(files, "a.bin", 1);
    open_output(files, "out.bin", 2, 1);
    print_bytes(files, 2, "z");
    host.fail_next(c.call, c.host_error);
    EXPECT_EQ(error_of(c.action), c.expected) << static_cast<int>(c.call) << " " << c.host_error;
    // An error of 0 disarms a failure the action did not use, so it cannot strike the next case's
    // setup.
    host.fail_next(c.call, 0);
  }
  // Every removal failed, so A.BIN remains.
  EXPECT_TRUE(host.has_file("/work/A.BIN"));
}

TEST_F(FileTableTest, NoLengthOrPositionWrapsPastSigned32Bits) {
  open_positioned(files, "a.bin", 1);
  int64_t writes = host.call_count(HostCall::write_at);
  // The second byte would fall at position INT32_MAX + 1, so the write is refused before any host
  // write.
  EXPECT_EQ(error_of([&] { write_bytes_at(files, 1, INT32_MAX, "ab"); }), ERROR_OVERFLOW);
  EXPECT_EQ(host.call_count(HostCall::write_at), writes);
  open_output(files, "b.bin", 2, 1);
  files.open_files.at(2).output_length = INT32_MAX - 1;
  // This brings the length to INT32_MAX, the most it can hold, so the next byte overflows.
  print_bytes(files, 2, "a");
  EXPECT_EQ(error_of([&] { print_bytes(files, 2, "b"); }), ERROR_OVERFLOW);
}

// With no host set, the process's own file system is used: drive Z: is unavailable, and a missing
// directory at the root gives 76.
TEST_F(FileTableTest, AFileTableWithoutAHostUsesTheProcesssOwnFiles) {
  Files own;
  EXPECT_EQ(error_of([&] { open_positioned(own, "Z:x.bin", 1); }), ERROR_DEVICE_UNAVAILABLE);
  EXPECT_EQ(error_of([&] { open_positioned(own, "\\nonexistent-dir-of-korandel\\x.bin", 1); }),
            ERROR_PATH_NOT_FOUND);
}
}  // namespace
