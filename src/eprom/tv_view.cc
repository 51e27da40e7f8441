#include "eprom/tv_view.h"

#include <algorithm>

#include "eprom/picture_byte.h"

namespace {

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
    const int64_t first = left / BYTE_UNITS;
    const int64_t first_end = (first + 1) * BYTE_UNITS;
    TvColumnSource& source = sources[static_cast<size_t>(x)];
    source.first_byte = static_cast<int32_t>(first);
    source.weights[0] = static_cast<int32_t>(std::min(right, first_end) - left);
    source.weights[1] = static_cast<int32_t>(std::max<int64_t>(0, right - first_end));
  }
  return sources;
}

// For each column, the component a lit bit gives for each pair of (first byte lit, second byte lit).
struct ColumnShades {
  std::array<std::array<uint8_t, 4>, TV_VIEW_WIDTH> shades{};
  ColumnShades() {
    const auto& sources = tv_column_sources();
    for (size_t x = 0; x < sources.size(); ++x) {
      const auto part = [](int64_t weight) {
        return static_cast<uint8_t>((255 * weight + TV_COLUMN_WEIGHT_TOTAL / 2) / TV_COLUMN_WEIGHT_TOTAL);
      };
      shades[x] = {0, part(sources[x].weights[0]), part(sources[x].weights[1]), 255};
    }
  }
};

// The safe areas' dotted lines: two pixels on, two off.
bool dotted(int along) { return along % 4 < 2; }

void draw_dotted_rectangle(double margin, std::span<uint8_t, TV_VIEW_BYTES> rgb) {
  const int left = static_cast<int>(margin * TV_VIEW_WIDTH + 0.5), right = TV_VIEW_WIDTH - 1 - left;
  const int top = static_cast<int>(margin * TV_VIEW_HEIGHT + 0.5), bottom = TV_VIEW_HEIGHT - 1 - top;
  const auto grey = [&rgb](int x, int y) {
    uint8_t* pixel = rgb.data() + (static_cast<size_t>(y) * TV_VIEW_WIDTH + static_cast<size_t>(x)) * 3;
    pixel[0] = pixel[1] = pixel[2] = SAFE_AREA_GREY;
  };
  for (int x = left; x <= right; ++x) {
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
  return static_cast<double>(byte * BYTE_NANOSECONDS - VISIBLE_LINE_START_NANOSECONDS) * TV_VIEW_WIDTH /
         static_cast<double>(VISIBLE_NANOSECONDS);
}

TvHiddenParts tv_hidden_parts() {
  TvHiddenParts hidden;
  constexpr int32_t FIRST_PICTURE_BYTE = LINE_SYNC_BYTES + PICTURE_LEFT_BLANKS;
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
      const uint8_t b = first + 1 < LINE_BYTES ? lit[bytes[first + 1]] : 0;
      const auto& shade = column_shades.shades[x];
      for (int c = 0; c < 3; ++c) out[c] = shade[((a >> c) & 1) | (((b >> c) & 1) << 1)];
    }
  }
  if (options.safe_areas) {
    draw_dotted_rectangle(ACTION_SAFE_MARGIN, rgb);
    draw_dotted_rectangle(TITLE_SAFE_MARGIN, rgb);
  }
}

std::vector<uint8_t> tv_view_of_image(ConstImageSpan image, const TvViewOptions& options) {
  ImageBytes frame(IMAGE_BYTES);
  unmap_address_lines(image, ImageSpan(frame));
  std::vector<uint8_t> rgb(TV_VIEW_BYTES);
  draw_tv_view(ConstImageSpan(frame), options, std::span<uint8_t, TV_VIEW_BYTES>(rgb));
  return rgb;
}
