// The sizes and byte values of the EPROM image and of the pictures it is made from, the frame's run values and
// the address-line map: everything the build's passes agree on.
#pragma once

#include <array>
#include <cstdint>

/// The source pictures: 400 x 288 pixels of 3 colour components, and the pixel area read from each file's end.
constexpr int32_t PICTURE_WIDTH = 400;
constexpr int32_t PICTURE_HEIGHT = 288;
constexpr int32_t PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT * 3;
/// The bytes of one picture row in a file: blue, green, red for each pixel.
constexpr int32_t PICTURE_ROW_BYTES = PICTURE_WIDTH * 3;

/// The frame: 625 lines of 512 bytes, padded with FILL_BYTE to the 4-megabit EPROM.
constexpr int32_t LINE_BYTES = 512;
constexpr int32_t FRAME_LINES = 625;
constexpr int32_t FRAME_BYTES = LINE_BYTES * FRAME_LINES;
constexpr int32_t IMAGE_BYTES = 524288;

/// Byte values; bits 7 and 6 give the kind: 10 sync, 11 blank or picture, 01 filler.
constexpr uint8_t SYNC_BYTE = 128;
constexpr uint8_t BLANK_BYTE = 192;
constexpr uint8_t FILL_BYTE = 64;

/// A colour component lights its bit when it is strictly above this.
constexpr int BUILD_THRESHOLD = 128;

/// The bytes a complete build produces over both passes, and where their progress shows.
constexpr int32_t PROGRESS_TOTAL = 2 * IMAGE_BYTES;
constexpr int PROGRESS_ROW = 7;
constexpr int PROGRESS_COLUMN = 12;

/// Blank and picture lines: 36 SYNC_BYTE, then the rest; a picture line carries its 400 picture bytes between
/// 64 and 12 BLANK_BYTE.
constexpr int32_t LINE_SYNC_BYTES = 36;
constexpr int32_t PICTURE_LEFT_BLANKS = 64;
constexpr int32_t PICTURE_RIGHT_BLANKS = LINE_BYTES - LINE_SYNC_BYTES - PICTURE_LEFT_BLANKS - PICTURE_WIDTH;
/// Picture lines per block; each block reads that many rows of both pictures.
constexpr int32_t PICTURE_BLOCK_LINES = 287;

/// The three interval run tables, one after the other: a start value, pairs of (end of a SYNC_BYTE run, end of
/// a BLANK_BYTE run) as frame offsets, then the table's end value (RUNS_END_1, _2, _3), which is never written.
constexpr std::array<int32_t, 68> RUN_VALUES = {
    // lines 1 to 5
    0, 240, 256, 496, 512, 752, 768, 1008, 1024, 1264, 1280, 1296, 1536, 1552, 1792, 1808, 2048, 2064, 2304,
    2320, 2560, 2568,
    // lines 311 to 318
    158720, 158736, 158976, 158992, 159232, 159248, 159488, 159504, 159744, 159760, 160000, 160256, 160272,
    160512, 160528, 160768, 160784, 161024, 161040, 161280, 161296, 161312, 161536, 161552, 161792, 161808,
    162048, 162064, 162304, 162320, 162816, 240000,
    // lines 623 to 625
    318464, 318496, 318720, 318736, 318976, 318992, 319232, 319248, 319488, 319504, 319744, 319760, 320000,
    320008};
constexpr int32_t RUNS_END_1 = 2568;
constexpr int32_t RUNS_END_2 = 240000;
constexpr int32_t RUNS_END_3 = 320008;

/// The EPROM's 19 address lines: bit k of an EPROM offset is bit ADDRESS_LINE_MAP[k] of the inter.bin offset.
constexpr int ADDRESS_BITS = 19;
constexpr std::array<int, ADDRESS_BITS> ADDRESS_LINE_MAP = {0, 1, 2, 3, 4, 5, 6, 7, 18, 9,
                                                            11, 10, 14, 17, 15, 12, 13, 16, 8};

/// The scratch file of pass 1, in the current directory.
constexpr const char* INTERMEDIATE_NAME = "inter.bin";

static_assert(PICTURE_BYTES == 345600);
static_assert(IMAGE_BYTES == 1 << ADDRESS_BITS);
static_assert(PICTURE_RIGHT_BLANKS == 12);
