/*
 * Renders an unmapped frame as RGB, the way a PAL television shows it. Column sources and the
 * raster are each worked out once, on first use, and kept in function-local statics. draw_tv_view
 * sends each shown line to its view row, looks up each byte's colour bits in a table, and reads
 * each column's components from shades precomputed in linear light. tv_hidden_parts reads the same
 * layout to count what the screen loses.
 */
#include "eprom/tv_view.h"

#include <algorithm>
#include <cmath>

#include "eprom/picture_byte.h"

namespace {

// 52,000 ns; in the units below a column is 52,000 and a byte 96,000, so column and byte edges
// compare in exact integers.
constexpr int64_t VISIBLE_NANOSECONDS = VISIBLE_LINE_END_NANOSECONDS - VISIBLE_LINE_START_NANOSECONDS;
// A column and a byte in one unit (a nanosecond over TV_VIEW_WIDTH): a column is VISIBLE_NANOSECONDS long, a byte
// BYTE_NANOSECONDS * TV_VIEW_WIDTH.
constexpr int64_t BYTE_UNITS = BYTE_NANOSECONDS * TV_VIEW_WIDTH;
constexpr int64_t VISIBLE_START_UNITS = VISIBLE_LINE_START_NANOSECONDS * TV_VIEW_WIDTH;
static_assert(VISIBLE_NANOSECONDS <= BYTE_UNITS, "a column is never wider than a byte: two bytes at most cover it");

std::array<TvColumnSource, TV_VIEW_WIDTH> work_out_column_sources() {
  std::array<TvColumnSource, TV_VIEW_WIDTH> sources{};
  for (int x = 0; x < TV_VIEW_WIDTH; ++x) {
    const int64_t left = VISIBLE_START_UNITS + x * VISIBLE_NANOSECONDS, right = left + VISIBLE_NANOSECONDS;
    // Column x spans left to right, and its first byte is the one its left edge falls in. For
    // column 29, left = 9,572,000, in byte 99, which ends at 9,600,000; right = 9,624,000, so the
    // weights are 28,000 and 24,000. Column 0 ends inside byte 84: 52,000 and 0.
    const int64_t first = left / BYTE_UNITS;
    const int64_t first_end = (first + 1) * BYTE_UNITS;
    TvColumnSource& source = sources[static_cast<size_t>(x)];
    source.first_byte = static_cast<int32_t>(first);
    source.weights[0] = static_cast<int32_t>(std::min(right, first_end) - left);
    source.weights[1] = static_cast<int32_t>(std::max<int64_t>(0, right - first_end));
  }
  return sources;
}

// The sRGB code (0 to 255) of linear light `light` (0 to 1): light adds up on the screen and in the eye, the
// codes do not.
uint8_t srgb_of_light(double light) {
  const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  // Clamped before scaling, so any light gives a code from 0 to 255.
  return static_cast<uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
}

// For each column, the component a lit bit gives for each pair of (first byte lit, second byte lit): the light
// of the part of the column that the lit byte covers.
struct ColumnShades {
  std::array<std::array<uint8_t, 4>, TV_VIEW_WIDTH> shades{};
  ColumnShades() {
    const auto& sources = tv_column_sources();
    for (size_t x = 0; x < sources.size(); ++x) {
      const auto part = [](int64_t weight) {
        return srgb_of_light(static_cast<double>(weight) / static_cast<double>(TV_COLUMN_WEIGHT_TOTAL));
      };
      // Indexed by first-byte bit | second-byte bit << 1: neither lit gives 0, both 255, since the
      // weights fill the column; one lit gives that byte's share, so column 29 with only its
      // second byte lit gets 24,000 / 52,000 of light, code 181.
      shades[x] = {0, part(sources[x].weights[0]), part(sources[x].weights[1]), 255};
    }
  }
};

// Where the two blocks' rows lie: the frame line that carries row 0 of each block.
std::array<int32_t, 2> first_block_lines() {
  constexpr int32_t FIRST_PICTURE_BYTE = LINE_SYNC_BYTES + PICTURE_LEFT_BLANKS;
  std::array<int32_t, 2> first{0, 0};
  // Scanned from the last line down, so each block keeps line - row from its earliest picture
  // line; a block with none stays 0.
  for (int32_t line = FRAME_LINES; line >= 1; --line) {
    const ByteRole role = role_of_frame_byte((line - 1) * LINE_BYTES + FIRST_PICTURE_BYTE);
    if (role.kind == ByteKind::picture) first[static_cast<size_t>(role.block - 1)] = line - role.row;
  }
  return first;
}

// The view row of block `block`'s row `row` were every line shown: as tv_view_row, without its limits.
int32_t unclipped_view_row(int32_t first_line, int32_t row, int block) {
  const int32_t line = first_line + row;
  return block == 1 ? 2 * (line - FIELD_1_FIRST_VISIBLE_LINE) : 2 * (line - FIELD_2_FIRST_VISIBLE_LINE) + 1;
}

TvRaster work_out_raster() {
  TvRaster raster;
  const std::array<int32_t, 2> first_lines = first_block_lines();
  constexpr int32_t FIRST_PICTURE_BYTE = LINE_SYNC_BYTES + PICTURE_LEFT_BLANKS;
  const auto column_at = [](int64_t nanoseconds) {
    // Counted from the first picture byte's start: with that at byte 100, 10,500 ns gives -16 and
    // 62,500 ns gives 400.
    return static_cast<double>(nanoseconds - FIRST_PICTURE_BYTE * BYTE_NANOSECONDS) / BYTE_NANOSECONDS;
  };
  raster.left = column_at(VISIBLE_LINE_START_NANOSECONDS);
  raster.right = column_at(VISIBLE_LINE_END_NANOSECONDS);
  // A picture row is shown on a row of each field; the upper of the two is its top edge.
  const int32_t row_0_top =
      std::min(unclipped_view_row(first_lines[0], 0, 1), unclipped_view_row(first_lines[1], 0, 2));
  // From a row_0_top of -7, view row 0 lies at picture row 3.5, and bottom 288 rows further down.
  raster.top = -row_0_top / 2.0;
  raster.bottom = raster.top + TV_VIEW_HEIGHT / 2.0;
  raster.centre_column = (raster.left + raster.right) / 2;
  raster.centre_row = (raster.top + raster.bottom) / 2;
  // Rounded inwards, so only columns wholly inside the visible line count, then clamped to the
  // picture: 0 and 399 above.
  raster.first_column = std::max(0, static_cast<int>(std::ceil(raster.left)));
  raster.last_column = std::min(PICTURE_WIDTH, static_cast<int>(std::floor(raster.right))) - 1;
  for (int block = 1; block <= 2; ++block) {
    int& first = raster.first_row[block - 1];
    int& last = raster.last_row[block - 1];
    // Stays -1 for a block with no row on a shown line.
    first = -1;
    for (int row = 0; row < PICTURE_BLOCK_LINES; ++row) {
      if (tv_view_row(first_lines[static_cast<size_t>(block - 1)] + row) < 0) continue;
      if (first < 0) first = row;
      last = row;
    }
  }
  return raster;
}

// The safe areas' dotted lines: two pixels on, two off.
bool dotted(int along) { return along % 4 < 2; }

void draw_dotted_rectangle(double margin, std::span<uint8_t, TV_VIEW_BYTES> rgb) {
  // Margins round to whole pixels: 0.05 x 768 = 38.4 gives 38 and 0.05 x 576 = 28.8 gives 29;
  // right and bottom mirror them.
  const int left = static_cast<int>(margin * TV_VIEW_WIDTH + 0.5), right = TV_VIEW_WIDTH - 1 - left;
  const int top = static_cast<int>(margin * TV_VIEW_HEIGHT + 0.5), bottom = TV_VIEW_HEIGHT - 1 - top;
  const auto grey = [&rgb](int x, int y) {
    uint8_t* pixel = rgb.data() + (static_cast<size_t>(y) * TV_VIEW_WIDTH + static_cast<size_t>(x)) * 3;
    pixel[0] = pixel[1] = pixel[2] = SAFE_AREA_GREY;
  };
  for (int x = left; x <= right; ++x) {
    // Dots count from the rectangle's own corner, so each edge starts with a lit pair.
    if (!dotted(x - left)) continue;
    grey(x, top);
    grey(x, bottom);
  }
  for (int y = top; y <= bottom; ++y) {
    if (!dotted(y - top)) continue;
    grey(left, y);
    grey(right, y);
  }
}

}  // namespace

int tv_view_row(int32_t line) {
  if (line >= FIELD_1_FIRST_VISIBLE_LINE && line <= FIELD_1_LAST_VISIBLE_LINE) {
    return 2 * (line - FIELD_1_FIRST_VISIBLE_LINE);
  }
  if (line > FIELD_1_LAST_LINE && line >= FIELD_2_FIRST_VISIBLE_LINE && line <= FIELD_2_LAST_VISIBLE_LINE) {
    return 2 * (line - FIELD_2_FIRST_VISIBLE_LINE) + 1;
  }
  return -1;
}

const std::array<TvColumnSource, TV_VIEW_WIDTH>& tv_column_sources() {
  static const auto sources = work_out_column_sources();
  return sources;
}

double tv_byte_left_edge(int32_t byte) {
  // Byte 100 starts 2,000 ns into the visible line: 2,000 x 768 / 52,000 = 29.54.
  return static_cast<double>(byte * BYTE_NANOSECONDS - VISIBLE_LINE_START_NANOSECONDS) * TV_VIEW_WIDTH /
         static_cast<double>(VISIBLE_NANOSECONDS);
}

const TvRaster& tv_raster() {
  static const TvRaster raster = work_out_raster();
  return raster;
}

double tv_view_x_of_column(double column) {
  const TvRaster& raster = tv_raster();
  // Linear over the raster: left goes to 0 and right to TV_VIEW_WIDTH, so column 0 lands at 29.54,
  // as tv_byte_left_edge(100) does.
  return (column - raster.left) * TV_VIEW_WIDTH / (raster.right - raster.left);
}

// Two view rows per picture row: row 147, with top 3.5, gives 287.
double tv_view_y_of_row(double row) { return (row - tv_raster().top) * 2; }

TvHiddenParts tv_hidden_parts() {
  TvHiddenParts hidden;
  constexpr int32_t FIRST_PICTURE_BYTE = LINE_SYNC_BYTES + PICTURE_LEFT_BLANKS;
  // The last line whose probed byte is picture; its bytes stand for every picture line when
  // columns are counted.
  int32_t a_picture_line = 0;
  for (int32_t line = 1; line <= FRAME_LINES; ++line) {
    const ByteRole role = role_of_frame_byte((line - 1) * LINE_BYTES + FIRST_PICTURE_BYTE);
    if (role.kind != ByteKind::picture) continue;
    a_picture_line = line;
    if (tv_view_row(line) < 0) ++hidden.hidden_rows[role.block - 1];
  }
  for (int32_t byte = 0; a_picture_line > 0 && byte < LINE_BYTES; ++byte) {
    if (role_of_frame_byte((a_picture_line - 1) * LINE_BYTES + byte).kind != ByteKind::picture) continue;
    const int64_t start = byte * BYTE_NANOSECONDS, end = start + BYTE_NANOSECONDS;
    // A byte counts when any of its 125 ns falls outside the visible line; byte 499 ends at 62,500
    // ns exactly and is shown.
    if (start < VISIBLE_LINE_START_NANOSECONDS || end > VISIBLE_LINE_END_NANOSECONDS) ++hidden.hidden_columns;
  }
  return hidden;
}

void draw_tv_view(ConstImageSpan frame, const TvViewOptions& options, std::span<uint8_t, TV_VIEW_BYTES> rgb) {
  static const ColumnShades column_shades;
  const auto& sources = tv_column_sources();
  const auto& masks = COLOUR_BIT_MASKS[options.picture == 2 ? 1 : 0];
  // Each byte value's three colour bits, red in bit 0: none for a byte that is no picture or blank byte.
  std::array<uint8_t, 256> lit{};
  for (int value = 0; value < 256; ++value) {
    if ((value & PICTURE_KIND_BITS) != PICTURE_KIND_BITS) continue;
    lit[static_cast<size_t>(value)] = static_cast<uint8_t>(
        ((value & masks[RED]) ? 1 : 0) | ((value & masks[GREEN]) ? 2 : 0) | ((value & masks[BLUE]) ? 4 : 0));
  }
  std::fill(rgb.begin(), rgb.end(), uint8_t{0});
  for (int32_t line = 1; line <= FRAME_LINES; ++line) {
    const int row = tv_view_row(line);
    if (row < 0) continue;
    const uint8_t* bytes = frame.data() + static_cast<size_t>(line - 1) * LINE_BYTES;
    uint8_t* out = rgb.data() + static_cast<size_t>(row) * TV_VIEW_WIDTH * 3;
    for (size_t x = 0; x < TV_VIEW_WIDTH; ++x, out += 3) {
      const int32_t first = sources[x].first_byte;
      const uint8_t a = lit[bytes[first]];
      // A byte past the line's end counts as unlit.
      const uint8_t b = first + 1 < LINE_BYTES ? lit[bytes[first + 1]] : 0;
      const auto& shade = column_shades.shades[x];
      // Red, green and blue each take their own bit from both bytes as the shade index.
      for (int c = 0; c < 3; ++c) out[c] = shade[((a >> c) & 1) | (((b >> c) & 1) << 1)];
    }
  }
  // Drawn last, over the picture.
  if (options.safe_areas) {
    draw_dotted_rectangle(ACTION_SAFE_MARGIN, rgb);
    draw_dotted_rectangle(TITLE_SAFE_MARGIN, rgb);
  }
}

std::vector<uint8_t> tv_view_of_image(ConstImageSpan image, const TvViewOptions& options) {
  ImageBytes frame(IMAGE_BYTES);
  // The image is reordered into frame order in a fresh buffer before drawing.
  unmap_address_lines(image, ImageSpan(frame));
  std::vector<uint8_t> rgb(TV_VIEW_BYTES);
  draw_tv_view(ConstImageSpan(frame), options, std::span<uint8_t, TV_VIEW_BYTES>(rgb));
  return rgb;
}
