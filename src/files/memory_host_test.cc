/*
 * Drives the in-memory host directly: its paths and listings, its disk-full rule, its one-shot
 * faults, and its checks on access forms and handles.
 */
#include "files/memory_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {
const uint8_t* bytes_of(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

TEST(MemoryHost, HoldsFilesAndDirectoriesUnderAbsolutePaths) {
  MemoryHostFileSystem host;
  host.add_file("/work/sub/PIC.BMP", "abc");
  host.set_current_directory("/work");
  std::string current;
  EXPECT_EQ(host.current_directory(current), 0);
  EXPECT_EQ(current, "/work");
  std::vector<std::string> names;
  ASSERT_EQ(host.list_directory("/work", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"sub"});
  HostFileInfo info;
  ASSERT_EQ(host.status("/work/sub/PIC.BMP", info), 0);
  EXPECT_TRUE(info.is_regular);
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(host.status("/work/nothing", info), ENOENT);
  // A path through a file gives ENOTDIR, while a path under a missing directory gives ENOENT.
  EXPECT_EQ(host.status("/work/sub/PIC.BMP/x", info), ENOTDIR);
  EXPECT_EQ(host.create("/work/none/x"), ENOENT);
  EXPECT_EQ(host.create("/work/sub/PIC.BMP"), EEXIST);
}

TEST(MemoryHost, AFullDiskWritesWhatFitsThenRefuses) {
  MemoryHostFileSystem host;
  host.add_file("/f", "");
  int handle = host.open("/f", HostAccess::read_write);
  host.set_free_space(3);
  // With 3 bytes free, 3 of the 5 fit.
  EXPECT_EQ(host.write_at(handle, bytes_of("abcde"), 5, 0), 3);
  // Nothing is left, so growing by 2 more bytes is refused outright.
  EXPECT_EQ(host.write_at(handle, bytes_of("de"), 2, 3), -ENOSPC);
  EXPECT_EQ(host.write_at(handle, bytes_of("X"), 1, 0), 1);  // overwriting needs no room
  EXPECT_EQ(host.contents("/f"), "Xbc");
}

TEST(MemoryHost, AnInjectedFaultHitsTheNextCallOnly) {
  MemoryHostFileSystem host;
  host.add_file("/f", "abc");
  int handle = host.open("/f", HostAccess::read_only);
  uint8_t out[3];
  host.fail_next(HostCall::read_at, EIO);
  EXPECT_EQ(host.read_at(handle, out, 3, 0), -EIO);
  EXPECT_EQ(host.read_at(handle, out, 3, 0), 3);
  EXPECT_EQ(host.call_count(HostCall::read_at), 2);
}

// A 0444 mode refuses write access at open, and a handle opened read-only refuses writes. An
// append_only handle refuses reads but appends at the end.
TEST(MemoryHost, AccessFormsAreEnforced) {
  MemoryHostFileSystem host;
  host.add_file("/ro", "abc", 0444);
  EXPECT_EQ(host.open("/ro", HostAccess::read_write), -EACCES);
  int reader = host.open("/ro", HostAccess::read_only);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(host.write_at(reader, bytes_of("x"), 1, 0), -EBADF);
  host.add_file("/w", "abc");
  int appender = host.open("/w", HostAccess::append_only);
  uint8_t out[1];
  EXPECT_EQ(host.read_at(appender, out, 1, 0), -EBADF);
  EXPECT_EQ(host.append(appender, bytes_of("d"), 1), 1);
  EXPECT_EQ(host.contents("/w"), "abcd");
  // An open file outlives its deletion.
  EXPECT_EQ(host.remove("/w"), 0);
  EXPECT_FALSE(host.has_file("/w"));
  // The handle still reaches the bytes, now 4 long after the append, although the name is gone.
  EXPECT_EQ(host.size(appender), 4);
  EXPECT_EQ(host.close(appender), 0);
  // The second close finds no handle, because the first one erased it.
  EXPECT_EQ(host.close(appender), EBADF);
}
}  // namespace
