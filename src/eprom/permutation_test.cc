#include "eprom/permutation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp850.h"
#include "files/memory_host.h"
#include "support/test_session.h"

namespace {

// The address-line table read the other way: bit j of the inter.bin offset is this bit of the EPROM offset.
constexpr int EPROM_BIT_OF[19] = {0, 1, 2, 3, 4, 5, 6, 7, 18, 9, 11, 10, 15, 16, 12, 14, 17, 13, 8};

// s(o) by the table: the inter.bin offset whose bit j is bit EPROM_BIT_OF[j] of o.
int32_t source_by_the_table(int32_t eprom_offset) {
  int32_t source = 0;
  for (int j = 0; j < 19; ++j) {
    if ((eprom_offset >> EPROM_BIT_OF[j]) & 1) source |= int32_t{1} << j;
  }
  return source;
}

TEST(SourceAddress, WorkedExamplesAndFrameLandmarks) {
  // EPROM offset -> inter.bin offset: one address bit at a time, the ends of the range, and where the frame's
  // landmarks land (lines 1, 2, 3, 6 and 20, the first filler byte).
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},          {1, 1},           {2, 2},          {255, 255},      {256, 262144},  {511, 262399},
      {512, 512},      {1024, 2048},     {2048, 1024},    {4096, 16384},   {8192, 131072}, {16384, 32768},
      {32768, 4096},   {65536, 8192},    {131072, 65536}, {262144, 256},   {320000, 168704}, {524287, 524287},
      {1536, 2560},    {68096, 9728},    {86784, 320000},
  };
  for (auto [eprom, source] : cases) EXPECT_EQ(source_address(eprom), source) << "EPROM offset " << eprom;
}

TEST(SourceAddress, EachInterBinBitGoesToItsAddressLine) {
  for (int j = 0; j < 19; ++j) {
    EXPECT_EQ(source_address(int32_t{1} << EPROM_BIT_OF[j]), int32_t{1} << j) << "bit " << j;
  }
}

TEST(SourceAddress, EveryOffsetMovesItsBitsByTheTable) {
  for (int32_t o = 0; o < 524288; ++o) ASSERT_EQ(source_address(o), source_by_the_table(o)) << o;
}

TEST(SourceAddress, IsOneToOneOverTheWholeEprom) {
  std::vector<bool> seen(524288, false);
  int fixed = 0;
  for (int32_t o = 0; o < 524288; ++o) {
    int32_t s = source_address(o);
    ASSERT_GE(s, 0);
    ASSERT_LT(s, 524288);
    ASSERT_FALSE(seen[static_cast<size_t>(s)]) << "offset " << s << " taken twice";
    seen[static_cast<size_t>(s)] = true;
    if (s == o) ++fixed;
  }
  EXPECT_EQ(fixed, 8192);
}

// Pass 2 on the file layer: inter.bin in the memory host, the EPROM image written under output_name.
struct PermuteTest : testing::Test {
  TestSession session;
  MemoryHostFileSystem host;
  BuildState state;

  PermuteTest() {
    session->files.host = &host;
    host.set_current_directory("/work");
    state.byte_counter = 524288 + 1;
    move_cursor(session->console, 7, 1);
    print_text(session->console, "conversion ", false);
  }
  static std::string image(size_t length) {
    std::string bytes(length, '\0');
    for (size_t x = 0; x < length; ++x) bytes[x] = static_cast<char>((x * 2654435761u) >> 13);
    // The bytes a text file would fear.
    bytes[0] = '\r';
    bytes[1] = '\n';
    bytes[2] = '\x1A';
    return bytes;
  }
  int run() {
    return session.run([this](Session& s) { permute_address_lines(s, state); });
  }
};

TEST_F(PermuteTest, WritesEachOffsetFromItsSourceDeletesInterBinAndEnds) {
  const std::string inter = image(524288);
  host.add_file("/work/inter.bin", inter);
  host.add_file("/work/out.bin", std::string(524288 + 5, 'x'));  // an older file is emptied first
  state.output_name = "out.bin";
  EXPECT_EQ(run(), 0);

  const std::string out = host.contents("/work/out.bin");
  ASSERT_EQ(out.size(), static_cast<size_t>(524288));
  for (int32_t o = 0; o < 524288; ++o) {
    ASSERT_EQ(out[static_cast<size_t>(o)], inter[static_cast<size_t>(source_by_the_table(o))]) << "offset " << o;
  }
  EXPECT_EQ(out.substr(0, 256), inter.substr(0, 256));
  EXPECT_EQ(out.substr(256, 256), inter.substr(262144, 256));
  EXPECT_FALSE(host.has_file("/work/inter.bin"));
  EXPECT_EQ(state.byte_counter, 1048577);
  EXPECT_EQ(session.trimmed_row(7), cp850("conversion conversion terminé..."));
  EXPECT_TRUE(session->files.open_files.empty());
}

TEST_F(PermuteTest, ALongerInterBinStillGivesAnImageOfTheEpromSize) {
  const std::string inter = image(524288 + 3000);
  host.add_file("/work/inter.bin", inter);
  state.output_name = "out.bin";
  EXPECT_EQ(run(), 0);
  const std::string out = host.contents("/work/out.bin");
  ASSERT_EQ(out.size(), static_cast<size_t>(524288));
  EXPECT_EQ(out[524288 - 1], inter[524288 - 1]);
  EXPECT_EQ(state.byte_counter, 1048577);  // the progress stopped at 100
  EXPECT_FALSE(host.has_file("/work/inter.bin"));
}

TEST(PermuteAddressLines, AnOutputNameThatIsInterBinEndsWithError55AndKeepsInterBin) {
  const std::string inter = PermuteTest::image(524288);
  for (const char* name : {"inter.bin", "INTER.BIN", ".\\inter.bin"}) {
    SCOPED_TRACE(name);
    TestSession session;
    session->keyboard.nobody_at_keyboard = true;  // no key prompt after the report
    MemoryHostFileSystem host;
    session->files.host = &host;
    host.set_current_directory("/work");
    host.add_file("/work/inter.bin", inter);
    BuildState state;
    state.byte_counter = 524289;
    state.output_name = name;
    EXPECT_EQ(session.run([&state](Session& s) { permute_address_lines(s, state); }), 55);
    EXPECT_EQ(host.contents("/work/inter.bin"), inter);
    EXPECT_EQ(state.byte_counter, 524289);  // not one byte written
    EXPECT_EQ(host.open_handle_count(), 0u);
  }
}

}  // namespace
