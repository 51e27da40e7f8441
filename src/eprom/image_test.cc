/*
 * Exercises the EPROM image from end to end: building it from two pictures, moving its address
 * lines, decoding it back into pictures, comparing two images, naming the role of a frame byte and
 * packing a picture byte. The wiring table and its two helpers below model the address lines on
 * their own terms, so the expected EPROM offsets come from frame offsets without calling the code
 * under test. Most tests call build_image first. They then check landmark bytes, a round trip
 * through decode_image or unmap_address_lines, or a digest.
 */
#include "eprom/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "eprom/picture_byte.h"
#include "pictures/test_patterns.h"
#include "support/golden_image.h"
#include "support/sha256.h"
#include "support/varied_picture.h"

namespace {

// The address lines as wired: bit k of the EPROM offset is bit WIRED_TO[k] of the frame offset.
constexpr int WIRED_TO[19] = {0, 1, 2, 3, 4, 5, 6, 7, 18, 9, 11, 10, 14, 17, 15, 12, 13, 16, 8};

// Sends each EPROM bit k to frame bit WIRED_TO[k]. For example, EPROM offset 256 has only bit 8
// set, which goes to frame bit 18, giving 262,144. Nineteen bits cover the whole 524,288-byte
// range.
int32_t frame_offset_of(int32_t eprom_offset) {
  int32_t frame = 0;
  for (int k = 0; k < 19; ++k) frame |= ((eprom_offset >> k) & 1) << WIRED_TO[k];
  return frame;
}

// The inverse of frame_offset_of: EPROM bit k takes frame bit WIRED_TO[k]. Frame offset 9,828 has
// bits 2, 5, 6, 9, 10 and 13 set, which land in EPROM bits 2, 5, 6, 9, 11 and 16, giving 68,196.
int32_t eprom_offset_of(int32_t frame_offset) {
  int32_t eprom = 0;
  for (int k = 0; k < 19; ++k) eprom |= ((frame_offset >> WIRED_TO[k]) & 1) << k;
  return eprom;
}

// An unknown name records a failure that names the pattern, but the picture is still returned, so
// the caller goes on.
Picture pattern(const char* name) {
  Picture picture;
  EXPECT_TRUE(make_test_pattern(name, picture)) << name;
  return picture;
}

uint8_t byte_at(const ImageBytes& image, int32_t offset) { return image[static_cast<size_t>(offset)]; }

TEST(BuildImage, PutsThePixelsWhereTheAddressMapSendsThem) {
  Picture picture_1, picture_2;
  picture_1.at(0, 0) = {255, 0, 0};
  picture_2.at(0, 0) = {0, 255, 0};
  picture_1.at(155, 0) = {255, 255, 255};
  picture_2.at(399, 0) = {0, 0, 255};
  picture_1.at(0, 287) = {255, 255, 255};  // the bottom row is on no line
  const ImageBytes image = build_image(picture_1, picture_2);
  // EPROM offsets of frame offsets 9,828 (line 20, byte 100), 9,983 (byte 255) and 10,227 (byte 499), and
  // 169,572 (line 332, byte 100): the second block.
  EXPECT_EQ(byte_at(image, 68196), 225);
  EXPECT_EQ(byte_at(image, 60004), 225);
  EXPECT_EQ(byte_at(image, 68351), 234);
  // EPROM offset 330,483 holds frame offset 10,227, which is column 399: only picture 2's blue is
  // lit, so 192 + 4 = 196.
  EXPECT_EQ(byte_at(image, 330483), 196);
  EXPECT_EQ(byte_at(image, 0), 128);
  EXPECT_EQ(byte_at(image, 68096), 128);
  EXPECT_EQ(byte_at(image, 86784), 64);
  // A picture byte is 192 plus its colour bits, so only pairs with a lit component exceed 192. The
  // three such pairs on row 0 each appear in both blocks, giving 6; the bottom-row pixel is on no
  // line.
  int picture_bytes_lit = 0;
  for (uint8_t byte : image) picture_bytes_lit += byte > 192 ? 1 : 0;
  EXPECT_EQ(picture_bytes_lit, 2 * 3);
}

// The EPROM image of the bars (picture 1) and the crosshatch (picture 2), as the patterns are made. The digest
// was worked out without korandel, by tools/golden_image.py: it draws the two patterns from their description,
// lays out the frame from its lines and interval run values, packs each pixel pair by the picture byte's bit
// table and moves the address bits by the wiring, then hashes the 524,288 bytes.
TEST(BuildImage, TheBarsAndCrosshatchGiveTheImageWorkedOutIndependently) {
  const ImageBytes image = build_image(pattern("bars"), pattern("crosshatch"));
  // 524,288 bytes, one for each value of the 19 address lines.
  ASSERT_EQ(image.size(), 524288u);
  EXPECT_EQ(sha256_hex(image), BARS_CROSSHATCH_IMAGE_SHA256);
}

// Checks the digest helper that the golden-image test relies on. The 56-character input needs two
// 64-byte blocks once the 9 bytes of padding are added.
TEST(Sha256, KnownDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& [text, digest] : cases) {
    EXPECT_EQ(sha256_hex({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), digest) << text;
  }
}

TEST(AddressLines, EachByteGoesWhereTheWiringSendsItAndUnmappingUndoesIt) {
  ImageBytes frame(IMAGE_BYTES), image(IMAGE_BYTES), back(IMAGE_BYTES);
  // The x / 256 and x / 65536 terms make a byte depend on its high address bits as well, so a
  // misrouted high bit changes the byte that is read.
  for (size_t x = 0; x < frame.size(); ++x) frame[x] = static_cast<uint8_t>(x * 7 + x / 256 * 3 + x / 65536);
  map_address_lines(ConstImageSpan(frame), ImageSpan(image));
  // EPROM offset -> frame offset, from the wiring's worked examples.
  const std::pair<int32_t, int32_t> landmarks[] = {{0, 0},          {255, 255},       {256, 262144}, {511, 262399},
                                                   {1024, 2048},    {4096, 16384},    {8192, 131072},
                                                   {86784, 320000}, {320000, 168704}, {524287, 524287}};
  for (auto [eprom, source] : landmarks) EXPECT_EQ(byte_at(image, eprom), byte_at(frame, source)) << eprom;
  // Every offset is checked against the local wiring model; ASSERT stops at the first mismatch
  // rather than reporting thousands.
  for (int32_t o = 0; o < IMAGE_BYTES; ++o) {
    ASSERT_EQ(byte_at(image, o), byte_at(frame, frame_offset_of(o))) << "EPROM offset " << o;
  }
  // Unmapping the mapped image must give back the frame byte for byte, so the two maps are
  // inverses.
  unmap_address_lines(ConstImageSpan(image), ImageSpan(back));
  EXPECT_EQ(back, frame);
}

TEST(DecodeImage, GivesBackThePicturesInTwoLevelsWithABlackBottomRow) {
  const Picture picture_1 = varied_picture(3), picture_2 = varied_picture(4);
  const ImageBytes image = build_image(picture_1, picture_2);
  // The outputs start filled with other pictures, so any pixel that decode_image leaves unwritten
  // shows as a mismatch.
  Picture decoded_1 = varied_picture(9), decoded_2 = varied_picture(10);
  decode_image(ConstImageSpan(image), decoded_1, decoded_2);
  auto two_levels = [](Rgb pixel) {
    auto level = [](uint8_t component) { return static_cast<uint8_t>(component > 128 ? 255 : 0); };
    return Rgb{level(pixel.red), level(pixel.green), level(pixel.blue)};
  };
  for (int row = 0; row < PICTURE_HEIGHT; ++row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      // Components above 128 come back as 255 and all others as 0, matching component_bit. Row 287
      // lies on no line, so it decodes black.
      const Rgb want_1 = row == PICTURE_HEIGHT - 1 ? Rgb{} : two_levels(picture_1.at(column, row));
      const Rgb want_2 = row == PICTURE_HEIGHT - 1 ? Rgb{} : two_levels(picture_2.at(column, row));
      ASSERT_EQ(decoded_1.at(column, row), want_1) << column << "," << row;
      ASSERT_EQ(decoded_2.at(column, row), want_2) << column << "," << row;
    }
  }
  EXPECT_EQ(decoded_1.at(3, 0), (Rgb{0, 255, 0}));
  // Rebuilding from the decoded pictures gives the same image: the two-level pixels pack to the
  // same bits, and the bottom row never reached the image.
  EXPECT_EQ(build_image(decoded_1, decoded_2), image);
}

TEST(DecodeImage, TakesThePicturesFromTheFirstBlockWhenTheSecondDiffers) {
  const Picture picture_1 = varied_picture(7), picture_2 = varied_picture(8);
  ImageBytes image = build_image(picture_1, picture_2);
  // Every colour bit of every picture byte of the second block (lines 332 to 618, bytes 100 to 499) inverted.
  for (int32_t line = 332; line <= 618; ++line) {
    // Lines count from 1 with 512 bytes each. XOR with 0x3F flips bits 0 to 5, the colour bits,
    // and keeps the 0xC0 kind bits, so the bytes still read as picture bytes.
    for (int32_t byte = 100; byte < 500; ++byte) image[static_cast<size_t>(eprom_offset_of((line - 1) * 512 + byte))] ^= 0x3F;
  }
  Picture decoded_1, decoded_2;
  decode_image(ConstImageSpan(image), decoded_1, decoded_2);
  auto lit = [](uint8_t component) { return static_cast<uint8_t>(component > 128 ? 255 : 0); };
  // Rows 0 to 286 only; row 287 is on no line.
  for (int row = 0; row < 287; ++row) {
    for (int column = 0; column < 400; ++column) {
      const Rgb p1 = picture_1.at(column, row), p2 = picture_2.at(column, row);
      ASSERT_EQ(decoded_1.at(column, row), (Rgb{lit(p1.red), lit(p1.green), lit(p1.blue)})) << column << "," << row;
      ASSERT_EQ(decoded_2.at(column, row), (Rgb{lit(p2.red), lit(p2.green), lit(p2.blue)})) << column << "," << row;
    }
  }
}

TEST(CompareImages, CountsEveryDifferenceAndListsTheFirstInAddressOrder) {
  const ImageBytes expected = build_image(varied_picture(5), varied_picture(6));
  EXPECT_EQ(compare_images(ConstImageSpan(expected), ConstImageSpan(expected), 100).different_bytes, 0);
  ImageBytes found = expected;
  // The offsets are listed out of order, so the test checks that differences are reported in
  // address order. Each XOR changes two bits but counts as one differing byte.
  for (size_t o : {524287u, 7u, 300000u, 68196u}) found[o] ^= 0x21;
  const ImageComparison all = compare_images(ConstImageSpan(expected), ConstImageSpan(found), 100);
  EXPECT_EQ(all.different_bytes, 4);
  ASSERT_EQ(all.first_differences.size(), 4u);
  EXPECT_EQ(all.first_differences[0].eprom_offset, 7);
  EXPECT_EQ(all.first_differences[1].eprom_offset, 68196);
  EXPECT_EQ(all.first_differences[3].eprom_offset, 524287);
  EXPECT_EQ(all.first_differences[1].expected, expected[68196]);
  EXPECT_EQ(all.first_differences[1].found, expected[68196] ^ 0x21);
  // A limit of 2 shortens the list but not the count.
  const ImageComparison two = compare_images(ConstImageSpan(expected), ConstImageSpan(found), 2);
  EXPECT_EQ(two.different_bytes, 4);
  EXPECT_EQ(two.first_differences.size(), 2u);
}

TEST(ByteRole, TellsWhatTheLayoutPutsAtAnOffset) {
  struct Case {
    int32_t frame_offset;
    ByteKind kind;
    int32_t line, byte_in_line;
    int block, column, row;
  };
  const Case cases[] = {
      {0, ByteKind::sync, 1, 0, 0, 0, 0},
      {240, ByteKind::blank, 1, 240, 0, 0, 0},
      {2560 + 35, ByteKind::sync, 6, 35, 0, 0, 0},
      {2560 + 36, ByteKind::blank, 6, 36, 0, 0, 0},
      {9728 + 99, ByteKind::blank, 20, 99, 0, 0, 0},
      {9728 + 100, ByteKind::picture, 20, 100, 1, 0, 0},
      {9728 + 499, ByteKind::picture, 20, 499, 1, 399, 0},
      {9728 + 500, ByteKind::blank, 20, 500, 0, 0, 0},
      {156671 - 12, ByteKind::picture, 306, 499, 1, 399, 286},
      {169472 + 3 * 512 + 105, ByteKind::picture, 335, 105, 2, 5, 3},
      {160000, ByteKind::sync, 313, 256, 0, 0, 0},
      {319999, ByteKind::blank, 625, 511, 0, 0, 0},
      {320000, ByteKind::fill, 626, 0, 0, 0, 0},
      {524287, ByteKind::fill, 1024, 511, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ByteRole role = role_of_frame_byte(c.frame_offset);
    EXPECT_EQ(role.kind, c.kind) << c.frame_offset;
    EXPECT_EQ(role.line, c.line) << c.frame_offset;
    EXPECT_EQ(role.byte_in_line, c.byte_in_line) << c.frame_offset;
    EXPECT_EQ(role.block, c.block) << c.frame_offset;
    EXPECT_EQ(role.column, c.column) << c.frame_offset;
    EXPECT_EQ(role.row, c.row) << c.frame_offset;
  }
}

TEST(PictureByte, EachColourHasTheBitThePackingGivesIt) {
  EXPECT_EQ(colour_bit_mask(1, RED), 32);
  EXPECT_EQ(colour_bit_mask(1, GREEN), 8);
  EXPECT_EQ(colour_bit_mask(1, BLUE), 2);
  EXPECT_EQ(colour_bit_mask(2, RED), 16);
  EXPECT_EQ(colour_bit_mask(2, GREEN), 1);
  EXPECT_EQ(colour_bit_mask(2, BLUE), 4);
  // Red over green: 192 + 32 + 1 = 225. The second case sets the threshold: 128 is not lit and 129
  // is, giving 192 + 16 + 1 + 4 = 213.
  EXPECT_EQ(pack_components(255, 0, 0, 0, 255, 0), 225);
  EXPECT_EQ(pack_components(128, 128, 128, 129, 129, 129), 213);
}

}  // namespace

namespace {

// The image the frame should be, made straight from the bytes, is the image its decoded pictures build: for a
// conforming image, for bytes of every value, and for a conforming image with a few bytes changed.
TEST(ConformingImage, IsTheImageOfTheDecodedPictures) {
  // Covers three inputs: a built image, bytes of every value, and a built image with sync, fill
  // and picture bytes changed.
  const ImageBytes built = build_image(varied_picture(7), varied_picture(8));
  ImageBytes noise(IMAGE_BYTES), patched = built;
  uint32_t x = 99;
  for (uint8_t& byte : noise) {
    // A linear congruential generator seeded with 99. Only its top byte is kept, because the low
    // bits of a power-of-two-modulus generator repeat with short periods.
    x = x * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(x >> 24);
  }
  for (int32_t offset : {0, 511, 68096, 68196, 86784, 330483, 524287}) patched[static_cast<size_t>(offset)] ^= 0x5A;
  for (const ImageBytes* image : {&built, static_cast<const ImageBytes*>(&noise), static_cast<const ImageBytes*>(&patched)}) {
    Picture picture_1, picture_2;
    decode_image(ConstImageSpan(*image), picture_1, picture_2);
    EXPECT_EQ(conforming_image(ConstImageSpan(*image)), build_image(picture_1, picture_2));
  }
  // A built image is already conforming, so it comes back unchanged.
  EXPECT_EQ(conforming_image(ConstImageSpan(built)), built);
}

}  // namespace
