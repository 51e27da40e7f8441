#include "eprom/packing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "files/memory_host.h"

namespace {

struct Rgb {
  uint8_t red, green, blue;
};

// Two picture rows as they lie in a file: blue, green, red per pixel, left-most pixel first.
struct RowPair {
  std::array<uint8_t, 1200> row_1{};
  std::array<uint8_t, 1200> row_2{};

  void set(size_t pixel, Rgb picture_1, Rgb picture_2) {
    row_1[3 * pixel] = picture_1.blue;
    row_1[3 * pixel + 1] = picture_1.green;
    row_1[3 * pixel + 2] = picture_1.red;
    row_2[3 * pixel] = picture_2.blue;
    row_2[3 * pixel + 1] = picture_2.green;
    row_2[3 * pixel + 2] = picture_2.red;
  }
  std::array<uint8_t, 400> packed() const {
    std::array<uint8_t, 400> line{};
    pack_rows(row_1, row_2, line);
    return line;
  }
};

constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

// The picture byte's bit table: bits 7 and 6 always 1 (192); bit 5 red of picture 1, bit 4 red of picture 2,
// bit 3 green of picture 1, bit 2 blue of picture 2, bit 1 blue of picture 1, bit 0 green of picture 2. A
// component lights its bit when it is above 128.
int byte_by_the_bit_table(Rgb picture_1, Rgb picture_2) {
  auto lit = [](uint8_t component) { return component > 128 ? 1 : 0; };
  return 192 + 32 * lit(picture_1.red) + 16 * lit(picture_2.red) + 8 * lit(picture_1.green) +
         4 * lit(picture_2.blue) + 2 * lit(picture_1.blue) + 1 * lit(picture_2.green);
}

TEST(PixelByte, PixelPairsGiveTheirBytes) {
  struct Case {
    Rgb picture_1, picture_2;
    int byte;
  };
  const Case cases[] = {
      {BLACK, BLACK, 192}, {WHITE, WHITE, 255}, {WHITE, BLACK, 234},
      {BLACK, WHITE, 213}, {RED, GREEN, 225},   {BLUE, BLUE, 198},
  };
  RowPair rows;
  for (size_t i = 0; i < std::size(cases); ++i) rows.set(i * 50, cases[i].picture_1, cases[i].picture_2);
  auto line = rows.packed();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(line[i * 50], cases[i].byte) << "case " << i;
}

TEST(PixelByte, EachComponentHasItsOwnBitAndIsLitOnlyAbove128) {
  // (picture, component) -> weight: picture 1 red 32, green 8, blue 2; picture 2 red 16, green 1, blue 4.
  struct Case {
    int picture;
    int component;  // 0 red, 1 green, 2 blue
    int weight;
  };
  const Case cases[] = {{1, 0, 32}, {1, 1, 8}, {1, 2, 2}, {2, 0, 16}, {2, 1, 1}, {2, 2, 4}};
  for (const Case& c : cases) {
    for (int value : {0, 127, 128, 129, 200, 255}) {
      RowPair rows;
      std::array<uint8_t, 3> component{};
      component[static_cast<size_t>(c.component)] = static_cast<uint8_t>(value);
      Rgb lit{component[0], component[1], component[2]};
      rows.set(7, c.picture == 1 ? lit : BLACK, c.picture == 2 ? lit : BLACK);
      int expected = value > 128 ? 192 + c.weight : 192;
      EXPECT_EQ(rows.packed()[7], expected) << "picture " << c.picture << " component " << c.component << " value "
                                            << value;
    }
  }
  EXPECT_EQ(pack_pixel_byte(1, 1, 1, 1, 1, 1), 255);
  EXPECT_EQ(component_bit(128), 0);
  EXPECT_EQ(component_bit(129), 1);
}

TEST(PixelByte, TheFirstPixelOfARowInTheFileIsTheLeftMost) {
  RowPair rows;
  rows.set(0, WHITE, BLACK);
  rows.set(400 - 1, BLACK, WHITE);
  auto line = rows.packed();
  EXPECT_EQ(line.front(), 234);
  EXPECT_EQ(line.back(), 213);
  for (size_t i = 1; i + 1 < line.size(); ++i) ASSERT_EQ(line[i], 192) << i;
}

// Two pictures open as files 1 and 2 in the memory host, read_position at the end of file 1.
struct PackPictureLineTest : testing::Test {
  MemoryHostFileSystem host;
  Files files;
  BuildState state;

  PackPictureLineTest() {
    files.host = &host;
    host.set_current_directory("/work");
  }
  void open_pictures(const std::string& bytes_1, const std::string& bytes_2) {
    host.add_file("/work/p1.bmp", bytes_1);
    host.add_file("/work/p2.bmp", bytes_2);
    open_positioned(files, "p1.bmp", 1);
    open_positioned(files, "p2.bmp", 2);
    state.read_position = file_length(files, 1);
    state.picture_2_shift = file_length(files, 2) - state.read_position;
  }
};

TEST_F(PackPictureLineTest, ReadsTheRowEndingAtTheReadPositionOfBothFiles) {
  // Picture 1's last pixel (red at the last byte) is white, picture 2's is black; the next-to-last pixel of
  // picture 2 is pure red; everything else is 0.
  std::string bytes_1(345600 + 54, '\0');
  std::string bytes_2(345600 + 54, '\0');
  bytes_1[bytes_1.size() - 1] = bytes_1[bytes_1.size() - 2] = bytes_1[bytes_1.size() - 3] = '\xFF';
  bytes_2[bytes_2.size() - 4] = '\xC8';  // red 200 of the pixel before the last
  bytes_2[bytes_2.size() - 3] = '\x80';  // blue 128 of the last pixel: not lit
  open_pictures(bytes_1, bytes_2);
  const int32_t start = state.read_position;
  pack_picture_line(files, state);
  EXPECT_EQ(state.read_position, start - 1200);
  EXPECT_EQ(state.line_pixels[400 - 1], 234);
  EXPECT_EQ(state.line_pixels[400 - 2], 192 + 16);
  for (size_t i = 0; i + 2 < 400; ++i) ASSERT_EQ(state.line_pixels[i], 192) << i;
  // One read per picture and row.
  EXPECT_EQ(host.call_count(HostCall::read_at), 2);
}

TEST_F(PackPictureLineTest, AComponentFollowedByAHighByteKeepsItsValue) {
  // Red 200 of the last pixel of the second row, followed by 255 (the blue of the next pixel read earlier).
  std::string bytes(345600, '\0');
  size_t row_2_end = bytes.size() - 1200;
  bytes[row_2_end - 1] = '\xC8';
  bytes[row_2_end] = '\xFF';
  open_pictures(bytes, bytes);
  pack_picture_line(files, state);
  EXPECT_EQ(state.line_pixels[0], 192 + 2 + 4);  // blue 255 of the left-most pixel of the first row
  pack_picture_line(files, state);
  EXPECT_EQ(state.line_pixels[400 - 1], 192 + 32 + 16);
}

TEST_F(PackPictureLineTest, EachPictureIsReadAtTheSameDistanceFromItsOwnEnd) {
  // Same pixels behind headers of 54 and 138 bytes, either way round: every line packs as both pictures alike.
  auto pixel_byte = [](size_t offset) { return static_cast<uint8_t>(offset * 7 % 251); };
  std::string pixels(345600, '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(pixel_byte(i));
  const std::string short_header(54, 'h'), long_header(138, 'H');
  for (bool long_first : {false, true}) {
    SCOPED_TRACE(long_first ? "138 then 54" : "54 then 138");
    close_all_files(files);
    open_pictures((long_first ? long_header : short_header) + pixels,
                  (long_first ? short_header : long_header) + pixels);
    for (int line = 0; line < 287; ++line) {
      pack_picture_line(files, state);
      for (size_t i = 0; i < 400; ++i) {
        // The row's pixel i: row `line` from the end of the pixel area, blue, green, red.
        size_t blue = 345600 - static_cast<size_t>(line + 1) * 1200 + 3 * i;
        const Rgb pixel{pixel_byte(blue + 2), pixel_byte(blue + 1), pixel_byte(blue)};
        ASSERT_EQ(state.line_pixels[i], byte_by_the_bit_table(pixel, pixel)) << "line " << line << " pixel " << i;
      }
    }
  }
}

}  // namespace
