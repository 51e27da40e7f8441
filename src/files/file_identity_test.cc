// A file reached under a second name (a link) is the same file; only the first two characters name a drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file_table.h"
#include "files/memory_host.h"
#include "files/names.h"
#include "files/real_host.h"
#include "support/error_of.h"

namespace {

// A colon anywhere past the second character makes the name bad, whatever follows the drive; only
// drive C exists for this resolver, so D gives ERROR_DEVICE_UNAVAILABLE.
TEST(DriveLetter, OnlyTheFirstTwoCharactersCanBeADrive) {
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"C:\\:A", ERROR_BAD_FILE_NAME}, {"C:/:x", ERROR_BAD_FILE_NAME}, {"c:\\:", ERROR_BAD_FILE_NAME},
      {"C::A", ERROR_BAD_FILE_NAME},   {"C:\\A:B", ERROR_BAD_FILE_NAME}, {"C:\\A", 0},
      {"C:A", 0},                      {"D:\\A", ERROR_DEVICE_UNAVAILABLE},
  };
  for (const Case& c : cases) {
    // error_of gives the error number raised by the call, 0 when none; the name is printed with a
    // failing case.
    EXPECT_EQ(error_of([&] { resolve_name(c.name, "/work"); }), c.error) << c.name;
  }
  // A rooted name does not use the current directory "/work": one component, and the full name
  // upper-cased.
  ResolvedName rooted = resolve_name("C:\\pic.bmp", "/work");
  ASSERT_EQ(rooted.components.size(), 1u);
  EXPECT_EQ(rooted.full_name, "C:\\PIC.BMP");
}

// inter.bin holds 100 bytes of 0x40, and out.bin is a link to it in the memory host.
struct LinkedNames : testing::Test {
  MemoryHostFileSystem host;
  Files files{&host};
  LinkedNames() {
    host.set_current_directory("/work");
    host.add_file("/work/inter.bin", std::string(100, '\x40'));
    host.add_link("/work/out.bin", "/work/inter.bin");
  }
};

TEST_F(LinkedNames, OutputNamedLikeAnOpenFileThroughALinkIsAlreadyOpen) {
  open_positioned(files, "inter.bin", 1);
  // out.bin is open under no name, but its file is open as number 1; the refusal must leave the
  // content and the table unchanged.
  EXPECT_EQ(error_of([&] { open_output(files, "out.bin", 2, 1); }), ERROR_FILE_ALREADY_OPEN);
  EXPECT_EQ(host.contents("/work/inter.bin"), std::string(100, '\x40'));
  EXPECT_EQ(files.open_files.count(2), 0u);
}

TEST_F(LinkedNames, DeletingAnOpenFileThroughALinkIsRefused) {
  open_positioned(files, "inter.bin", 1);
  EXPECT_EQ(error_of([&] { delete_file(files, "out.bin"); }), ERROR_FILE_ALREADY_OPEN);
  // The wildcard matches both names, and a refusal for either deletes neither.
  EXPECT_EQ(error_of([&] { delete_file(files, "*.bin"); }), ERROR_FILE_ALREADY_OPEN);
  EXPECT_TRUE(host.has_file("/work/out.bin"));
}

TEST_F(LinkedNames, DifferentFilesAreNotConfused) {
  host.add_file("/work/other.bin", "x");
  open_positioned(files, "inter.bin", 1);
  // A different file with the same extension is not taken for the open one.
  EXPECT_EQ(error_of([&] { open_output(files, "other.bin", 2, 1); }), 0);
  close_all_files(files);
  // Once nothing is open, the linked name is an ordinary output.
  EXPECT_EQ(error_of([&] { open_output(files, "out.bin", 2, 1); }), 0);
}

// The real host gives the device and inode of both kinds of link.
TEST(RealHostIdentity, SymbolicAndHardLinksAreTheSameFile) {
  // mkdtemp replaces the XXXXXX in place, giving a fresh directory for this run.
  char pattern[] = "/tmp/korandel-identity-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string target = dir + "/inter.bin", soft = dir + "/soft.bin", hard = dir + "/hard.bin",
              other = dir + "/other.bin";
  for (const std::string& path : {target, other}) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(target.c_str(), soft.c_str()), 0);
  ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
  RealHostFileSystem host;
  HostFileInfo a, b, c, d;
  ASSERT_EQ(host.status(target, a), 0);
  ASSERT_EQ(host.status(soft, b), 0);
  ASSERT_EQ(host.status(hard, c), 0);
  ASSERT_EQ(host.status(other, d), 0);
  // An inode of 0 would mean "identity unknown" to the file table, so the equality checks below
  // would prove nothing.
  EXPECT_NE(a.inode, 0u);
  EXPECT_EQ(a.inode, b.inode);
  EXPECT_EQ(a.device, b.device);
  EXPECT_EQ(a.inode, c.inode);
  EXPECT_NE(a.inode, d.inode);
  for (const std::string& path : {soft, hard, target, other}) std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
