#include "eprom/frame_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "eprom/packing.h"
#include "files/memory_host.h"
#include "support/test_session.h"

namespace {

// The frame's byte values, by their top two bits: 10 sync, 11 blank (and picture bytes), 01 filler.
constexpr uint8_t SYNC = 0b1000'0000, BLANK = 0b1100'0000, FILL = 0b0100'0000;
constexpr int32_t LINE = 512;

enum class LineKind { interval, blank, picture };

LineKind kind_of_line(int line) {
  if (line <= 5 || (line >= 311 && line <= 318) || line >= 623) return LineKind::interval;
  if ((line >= 20 && line <= 306) || (line >= 332 && line <= 618)) return LineKind::picture;
  return LineKind::blank;
}

// The picture byte that the recording target packs for pixel i of the row that ends at `read_position`.
uint8_t recorded_pixel(int32_t read_position, size_t i) {
  return static_cast<uint8_t>(192 + (read_position / 1200 + static_cast<int32_t>(i)) % 64);
}

// The whole image laid out once through a target that records every byte and call.
struct RecordedFrame {
  BuildState state;
  std::vector<uint8_t> bytes;  // bytes[x] was produced at byte_counter x + 1
  std::vector<int32_t> block_starts;
  std::vector<int32_t> line_packs;
  bool in_order = true;

  static constexpr int32_t PICTURE_START = 1000 * 1200;

  RecordedFrame() {
    state.byte_counter = 77;  // the layout starts the count and the run values itself
    state.run_cursor = 5;
    const FrameTarget target{
        [this](uint8_t byte) {
          in_order = in_order && state.byte_counter == static_cast<int32_t>(bytes.size()) + 1;
          bytes.push_back(byte);
          ++state.byte_counter;
        },
        [this] {
          block_starts.push_back(state.byte_counter);
          state.read_position = PICTURE_START;
        },
        [this] {
          line_packs.push_back(state.byte_counter);
          for (size_t i = 0; i < 400; ++i) state.line_pixels[i] = recorded_pixel(state.read_position, i);
          state.read_position -= 1200;
        },
    };
    lay_out_frame(state, target);
  }
};

struct FrameLayoutTest : testing::Test {
  static const RecordedFrame& frame() {
    static const RecordedFrame recorded;
    return recorded;
  }
  static std::vector<uint8_t> expand(const std::vector<std::pair<uint8_t, int>>& runs) {
    std::vector<uint8_t> bytes;
    for (auto [byte, count] : runs) bytes.insert(bytes.end(), static_cast<size_t>(count), byte);
    return bytes;
  }
  static std::vector<uint8_t> slice(int32_t from, int32_t count) {
    const auto& bytes = frame().bytes;
    return {bytes.begin() + from, bytes.begin() + from + count};
  }
};

TEST_F(FrameLayoutTest, FillsTheImageInOrderAndUsesEveryRunValue) {
  EXPECT_TRUE(frame().in_order);
  EXPECT_EQ(frame().bytes.size(), 524288u);
  EXPECT_EQ(frame().state.byte_counter, 524289);
  EXPECT_EQ(frame().state.run_cursor, 68u);  // all 68 run values read
}

TEST_F(FrameLayoutTest, IntervalLinesAreTheirHalfLinePatterns) {
  constexpr uint8_t S = SYNC, B = BLANK;
  std::vector<std::pair<uint8_t, int>> first, second, third;
  for (int half = 0; half < 5; ++half) first.insert(first.end(), {{S, 240}, {B, 16}});
  for (int half = 0; half < 5; ++half) first.insert(first.end(), {{S, 16}, {B, 240}});
  for (int half = 0; half < 5; ++half) second.insert(second.end(), {{S, 16}, {B, 240}});
  second.push_back({S, 256});
  for (int half = 0; half < 4; ++half) second.insert(second.end(), {{B, 16}, {S, 240}});
  second.insert(second.end(), {{B, 16}, {S, 16}, {B, 224}});
  for (int half = 0; half < 4; ++half) second.insert(second.end(), {{S, 16}, {B, 240}});
  second.push_back({B, 256});
  third.insert(third.end(), {{S, 32}, {B, 224}});
  for (int half = 0; half < 5; ++half) third.insert(third.end(), {{S, 16}, {B, 240}});

  EXPECT_EQ(slice(0, 5 * LINE), expand(first));
  EXPECT_EQ(slice(310 * LINE, 8 * LINE), expand(second));
  EXPECT_EQ(slice(622 * LINE, 3 * LINE), expand(third));
}

TEST_F(FrameLayoutTest, BlankAndPictureLinesHaveTheirLayout) {
  const std::vector<uint8_t> blank_line = expand({{SYNC, 36}, {BLANK, 476}});
  int blank_lines = 0, picture_lines = 0;
  for (int line = 1; line <= 625; ++line) {
    const int32_t start = (line - 1) * LINE;
    switch (kind_of_line(line)) {
      case LineKind::interval:
        break;
      case LineKind::blank:
        ++blank_lines;
        ASSERT_EQ(slice(start, LINE), blank_line) << "line " << line;
        break;
      case LineKind::picture: {
        ++picture_lines;
        // Row j of a block: line 20 + j, or 332 + j.
        const int row = line < 332 ? line - 20 : line - 332;
        std::vector<uint8_t> expected = expand({{SYNC, 36}, {BLANK, 64}});
        for (size_t i = 0; i < 400; ++i) {
          expected.push_back(recorded_pixel(RecordedFrame::PICTURE_START - row * 1200, i));
        }
        expected.insert(expected.end(), 12, BLANK);
        ASSERT_EQ(slice(start, LINE), expected) << "line " << line;
        break;
      }
    }
  }
  EXPECT_EQ(blank_lines, 35);
  EXPECT_EQ(picture_lines, 574);
}

TEST_F(FrameLayoutTest, LandmarksAndByteCounts) {
  const auto& bytes = frame().bytes;
  EXPECT_EQ(bytes[0], SYNC);
  EXPECT_EQ(bytes[239], SYNC);
  EXPECT_EQ(bytes[240], BLANK);
  EXPECT_EQ(bytes[255], BLANK);
  EXPECT_EQ(bytes[2560], SYNC);  // line 6, a blank line
  EXPECT_EQ(bytes[2560 + 35], SYNC);
  EXPECT_EQ(bytes[2560 + 36], BLANK);
  EXPECT_EQ(bytes[9728 + 100], recorded_pixel(RecordedFrame::PICTURE_START, 0));  // line 20, the first pixel
  EXPECT_EQ(bytes[319999], BLANK);
  // Offsets 320,000 to 524,287: 204,288 bytes of FILL.
  EXPECT_EQ(std::count(bytes.begin() + 320000, bytes.end(), FILL), 204288);
  EXPECT_EQ(bytes.size(), 524288u);

  int sync = 0, blank = 0, other = 0;
  for (int32_t offset = 0; offset < 320000; ++offset) {
    const int line = offset / LINE + 1, in_line = offset % LINE;
    if (kind_of_line(line) == LineKind::picture && in_line >= 100 && in_line < 500) continue;
    uint8_t byte = bytes[static_cast<size_t>(offset)];
    (byte == SYNC ? sync : byte == BLANK ? blank : other) += 1;
  }
  EXPECT_EQ(sync, 24692);
  EXPECT_EQ(blank, 65708);
  EXPECT_EQ(other, 0);
}

TEST_F(FrameLayoutTest, BothPictureBlocksReadFromTheSameStartAndAreEqual) {
  EXPECT_EQ(frame().block_starts, (std::vector<int32_t>{9729, 169473}));
  EXPECT_EQ(slice(169472, 316416 - 169472), slice(9728, 156672 - 9728));
  // Each line is packed before its first byte is produced.
  ASSERT_EQ(frame().line_packs.size(), 574u);
  for (size_t j = 0; j < 287; ++j) {
    EXPECT_EQ(frame().line_packs[j], 9729 + static_cast<int32_t>(j) * LINE);
    EXPECT_EQ(frame().line_packs[287 + j], 169473 + static_cast<int32_t>(j) * LINE);
  }
}

TEST(RunValues, EachTableReadsItsValuesThroughItsEndValueAndTheNextStartsWithItsOwnStart) {
  // end value, values the table holds (22, 32, 14), bytes it produces, the start value of the next table
  struct Table {
    int32_t end_value;
    size_t values_read_after;
    size_t bytes;
    int32_t next_start;
  };
  const Table tables[] = {{2568, 22, 2560, 158720}, {240000, 54, 4096, 318464}, {320008, 68, 1536, -1}};
  BuildState state;
  EXPECT_EQ(next_run_value(state), 0);  // the start value of the first table
  state.run_cursor = 0;
  for (const Table& table : tables) {
    SCOPED_TRACE(table.end_value);
    std::vector<uint8_t> produced;
    const FrameTarget target{[&](uint8_t byte) { produced.push_back(byte); }, [] {}, [] {}};
    write_interval_runs(state, target, table.end_value);
    EXPECT_EQ(state.run_cursor, table.values_read_after);
    EXPECT_EQ(produced.size(), table.bytes);
    if (table.next_start >= 0) {
      BuildState peek = state;
      EXPECT_EQ(next_run_value(peek), table.next_start);
    }
  }
}

// Pass 1 on the file layer: two pictures in the memory host, inter.bin as file 3.
struct IntermediateImageTest : testing::Test {
  TestSession session;
  MemoryHostFileSystem host;
  BuildState state;

  IntermediateImageTest() {
    session->files.host = &host;
    host.set_current_directory("/work");
  }
  static std::string pixels(uint32_t seed) {
    std::string bytes(PICTURE_BYTES, '\0');
    uint32_t x = seed;
    for (char& byte : bytes) {
      x = x * 1664525u + 1013904223u;
      byte = static_cast<char>(x >> 24);
    }
    return bytes;
  }
  void run_pass(const std::string& picture_1, const std::string& picture_2) {
    host.add_file("/work/a.bmp", picture_1);
    host.add_file("/work/b.bmp", picture_2);
    open_positioned(session->files, "a.bmp", 1);
    open_positioned(session->files, "b.bmp", 2);
    open_positioned(session->files, "inter.bin", 3);
    move_cursor(session->console, 7, 1);
    print_text(session->console, "conversion ", false);
    write_intermediate_image(*session, state);
  }
  // The picture bytes of the row ending `from_end` bytes before each file's end, by the bit table: 192, plus
  // red of picture 1 32, red of picture 2 16, green of 1 8, blue of 2 4, blue of 1 2, green of 2 1, each
  // component lit above 128; in a file a pixel is blue, green, red, the left-most pixel first.
  static std::string packed_row(const std::string& picture_1, const std::string& picture_2, size_t from_end) {
    auto lit = [from_end](const std::string& picture, size_t pixel, size_t component) {
      size_t at = picture.size() - from_end - 1200 + 3 * pixel + component;
      return static_cast<uint8_t>(picture[at]) > 128 ? 1 : 0;
    };
    constexpr size_t BLUE = 0, GREEN = 1, RED = 2;
    std::string line;
    for (size_t x = 0; x < 400; ++x) {
      line += static_cast<char>(192 + 32 * lit(picture_1, x, RED) + 16 * lit(picture_2, x, RED) +
                                8 * lit(picture_1, x, GREEN) + 4 * lit(picture_2, x, BLUE) +
                                2 * lit(picture_1, x, BLUE) + lit(picture_2, x, GREEN));
    }
    return line;
  }
};

TEST_F(IntermediateImageTest, WritesEveryByteOnceAtItsPositionAndClosesTheFiles) {
  const std::string picture_1 = std::string(54, 'h') + pixels(1);
  const std::string picture_2 = std::string(138, 'H') + pixels(2);
  run_pass(picture_1, picture_2);

  const std::string image = host.contents("/work/inter.bin");
  ASSERT_EQ(image.size(), 524288u);
  EXPECT_EQ(host.call_count(HostCall::write_at), 524288);
  EXPECT_EQ(state.byte_counter, 524289);
  EXPECT_TRUE(session->files.open_files.empty());
  EXPECT_EQ(session.trimmed_row(7), "conversion ( 50 %)");

  EXPECT_EQ(static_cast<uint8_t>(image[0]), SYNC);
  EXPECT_EQ(static_cast<uint8_t>(image[320000]), FILL);
  EXPECT_EQ(image.substr(169472, 146944), image.substr(9728, 146944));
  // Lines 20 and 306: the first row read (the top one) and the 287th, each picture read from its own end.
  for (auto [line, row] : {std::pair{20, 0}, std::pair{306, 286}}) {
    std::string line_bytes = image.substr(static_cast<size_t>((line - 1) * 512 + 100), 400);
    EXPECT_EQ(line_bytes, packed_row(picture_1, picture_2, static_cast<size_t>(row) * 1200)) << "line " << line;
  }
}

TEST_F(IntermediateImageTest, ALongerInterBinKeepsItsTail) {
  host.add_file("/work/inter.bin", std::string(IMAGE_BYTES + 1000, '\x07'));
  run_pass(pixels(3), pixels(4));
  const std::string image = host.contents("/work/inter.bin");
  ASSERT_EQ(image.size(), static_cast<size_t>(IMAGE_BYTES + 1000));
  EXPECT_EQ(static_cast<uint8_t>(image[IMAGE_BYTES - 1]), FILL);
  EXPECT_EQ(image.substr(IMAGE_BYTES), std::string(1000, '\x07'));
}

}  // namespace
