/*
 * Draws an RGB picture over a whole terminal as escape bytes. render_picture first asks
 * place_picture for the picture's size in units and its top-left cell. scale_picture then averages
 * the source pixels into exactly those units. With sixel and a known cell size, the units go to
 * sixel_image over a screen of black blanks; otherwise text_cells writes every cell as a coloured
 * blank or half block. The place must come from the same terminal settings as the drawing, since
 * the unit (pixel, half cell or cell) depends on them.
 */
#include "platform/terminal_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace {

// The most colour registers one sixel image is given, whatever the terminal says.
constexpr int MAX_REGISTERS = 256;

// A colour component in linear light, from its sRGB value.
const std::array<float, 256>& linear_table() {
  // Built once on the first call: the standard sRGB decoding curve, indexed by the 8-bit value,
  // giving 0 to 1.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      t[static_cast<size_t>(v)] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// Steps of linear light told apart on the way back to sRGB: finer than any step of an 8-bit sRGB value.
constexpr int LINEAR_STEPS = 65535;

// The inverse curve, sampled at 65536 steps. The argument is rounded to the nearest step and
// clamped to 0..1, so a mean slightly outside the range still works. For example, linear 0.5 gives
// step 32768 and sRGB 0.735, which is 188.
uint8_t to_srgb(double linear) {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(LINEAR_STEPS + 1);
    for (int i = 0; i <= LINEAR_STEPS; ++i) {
      const double l = static_cast<double>(i) / LINEAR_STEPS;
      const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(std::lround(c * 255), 0L, 255L));
    }
    return t;
  }();
  return table[static_cast<size_t>(std::clamp(std::lround(linear * LINEAR_STEPS), 0L, long{LINEAR_STEPS}))];
}

// The largest `width` x `height` of a picture of `picture_width` x `picture_height` square pixels in
// `space_width` x `space_height` units of `unit_width` x `unit_height` (any length, only their ratio counts).
std::pair<int, int> fitted_units(int picture_width, int picture_height, int space_width, int space_height,
                                 double unit_width, double unit_height) {
  // Units across for one unit down, for the picture's shape.
  const double across_per_down = static_cast<double>(picture_width) / picture_height * unit_height / unit_width;
  // Takes the full width first and derives the height from the shape; only if that is too tall
  // does it take the full height and derive the width. Example: 320 x 200 into 80 x 60 square
  // units gives 1.6 across per down, so 80 x 50. Both sides are kept between 1 and the space.
  int width = space_width;
  int height = static_cast<int>(std::lround(width / across_per_down));
  if (height > space_height) {
    height = space_height;
    width = static_cast<int>(std::lround(height * across_per_down));
  }
  return {std::clamp(width, 1, space_width), std::clamp(height, 1, space_height)};
}

// Rounds a 0..255 intensity to the nearest whole percent, as sixel colour definitions need.
// Example: 170 gives 17127 / 255 = 67.
int percent(uint8_t intensity) { return (intensity * 100 + 127) / 255; }

// 0xRRGGBB from three consecutive bytes.
uint32_t packed(const uint8_t* rgb) { return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]; }

// Squared Euclidean distance over the three sRGB components. It is only compared, never rooted.
int distance(uint32_t a, uint32_t b) {
  int total = 0;
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    total += d * d;
  }
  return total;
}

// Cursor position sequence; row and column count from 1.
void append_move(std::string& out, int row, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out += text;
}

// The SGR sequence that selects `rgb` as the foreground (layer 38) or background (48).
std::string colour_code(int layer, uint32_t rgb, bool true_colour) {
  // The nearest of 256 is looked for once per colour of a picture, which has few.
  static thread_local std::unordered_map<uint32_t, int> nearest;
  // A thread_local cache needs no lock. It is emptied when it passes 65536 entries, which bounds
  // its memory.
  if (nearest.size() > 65536) nearest.clear();
  const auto red = static_cast<uint8_t>(rgb >> 16), green = static_cast<uint8_t>(rgb >> 8),
             blue = static_cast<uint8_t>(rgb);
  char text[40];
  // 24-bit form "layer;2;r;g;b", else the palette form "layer;5;n". The longest, such as
  // 48;2;255;255;255, fits the 40-byte buffer.
  if (true_colour) {
    std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", layer, red, green, blue);
  } else {
    auto found = nearest.find(rgb);
    if (found == nearest.end()) found = nearest.emplace(rgb, nearest_of_256(red, green, blue)).first;
    std::snprintf(text, sizeof text, "\x1b[%d;5;%dm", layer, found->second);
  }
  return text;
}

// Cells of blanks and half blocks: every cell of the terminal is written, the picture's and the black around it.
std::string text_cells(const std::vector<uint8_t>& units, const PicturePlace& place, const PictureTerminal& terminal) {
  // Half blocks show two unit rows a cell: the upper one as the foreground, the lower as the
  // background.
  const int units_per_cell = terminal.plain_cells ? 1 : 2;
  std::string out = "\x1b[0m";
  std::string foreground, background;
  // Writes a colour code only when it differs from the last one on that layer, so runs of one
  // colour cost nothing. The first call always writes, since the current strings start empty after
  // the reset.
  auto select = [&](std::string& current, const std::string& wanted) {
    if (current != wanted) out += wanted;
    current = wanted;
  };
  const std::string black = colour_code(48, 0, terminal.true_colour);
  for (int row = 1; row <= terminal.rows; ++row) {
    append_move(out, row, 1);
    // Example: with place.row 3, terminal row 5 shows unit rows 4 and 5.
    const int unit_row = (row - place.row) * units_per_cell;
    for (int column = 1; column <= terminal.columns; ++column) {
      const int unit_column = column - place.column;
      // Any cell outside the placed units, including the whole surround, is a black blank.
      if (unit_row < 0 || unit_row >= place.height || unit_column < 0 || unit_column >= place.width) {
        select(background, black);
        out += ' ';
        continue;
      }
      auto unit = [&](int y) {
        return packed(&units[(static_cast<size_t>(y) * place.width + static_cast<size_t>(unit_column)) * 3]);
      };
      if (terminal.plain_cells) {
        select(background, colour_code(48, unit(unit_row), terminal.true_colour));
        out += ' ';
        continue;
      }
      select(foreground, colour_code(38, unit(unit_row), terminal.true_colour));
      // With an odd height, the lower half of the last row's cells is black (0).
      select(background, colour_code(48, unit_row + 1 < place.height ? unit(unit_row + 1) : 0, terminal.true_colour));
      out += "\xE2\x96\x80";  // U+2580 upper half block
    }
  }
  return out + "\x1b[0m";
}

// The registers of a sixel image: every colour when there are few enough, else the most frequent ones; `index`
// gets each pixel's register (the nearest colour of the palette).
std::vector<uint32_t> sixel_palette(const std::vector<uint8_t>& pixels, int registers, std::vector<uint16_t>& index) {
  // Ranks colours by how often they occur, ties broken by colour value, so the palette is
  // deterministic. Every distinct colour is then mapped once to its nearest palette entry, ties
  // going to the lower register; a colour in the palette maps to itself. Empty pixels give an
  // empty palette and index.
  std::unordered_map<uint32_t, size_t> counts;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3) ++counts[packed(&pixels[i])];
  std::vector<std::pair<size_t, uint32_t>> by_count;
  for (const auto& [colour, count] : counts) by_count.emplace_back(count, colour);
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<uint32_t> palette;
  for (size_t i = 0; i < by_count.size() && static_cast<int>(i) < registers; ++i) palette.push_back(by_count[i].second);
  std::unordered_map<uint32_t, uint16_t> register_of;
  for (const auto& [count, colour] : by_count) {
    uint16_t best = 0;
    for (size_t r = 1; r < palette.size(); ++r) {
      if (distance(colour, palette[r]) < distance(colour, palette[best])) best = static_cast<uint16_t>(r);
    }
    register_of[colour] = best;
  }
  index.resize(pixels.size() / 3);
  for (size_t i = 0; i < index.size(); ++i) index[i] = register_of[packed(&pixels[i * 3])];
  return palette;
}

// A run of one sixel character, with the repeat introducer where it is shorter.
void append_run(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!' + std::to_string(count) + sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

std::string sixel_image(const std::vector<uint8_t>& pixels, int width, int height, int registers) {
  std::vector<uint16_t> index;
  // The reported count is clamped to 2..256, so a terminal reporting 1024 still gets at most 256
  // registers. Every register index fits in uint16_t.
  const std::vector<uint32_t> palette = sixel_palette(pixels, std::clamp(registers, 2, MAX_REGISTERS), index);
  // Raster attributes: square pixels, and the image's size.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  // Colour space 2 is RGB, each component given in percent.
  for (size_t r = 0; r < palette.size(); ++r) {
    out += "#" + std::to_string(r) + ";2;" + std::to_string(percent(static_cast<uint8_t>(palette[r] >> 16))) + ";" +
           std::to_string(percent(static_cast<uint8_t>(palette[r] >> 8))) + ";" +
           std::to_string(percent(static_cast<uint8_t>(palette[r])));
  }
  // The sixels of each register in the band (its six pixel rows), for the registers the band uses.
  std::vector<std::vector<uint8_t>> bits_of(palette.size());
  std::vector<uint16_t> used;
  // Each band covers six pixel rows, and row band + k sets bit k of a register's sixel. A
  // register's bit row is allocated the first time the band uses it, and recorded in `used`.
  for (int band = 0; band < height; band += 6) {
    used.clear();
    for (int k = 0; k < 6 && band + k < height; ++k) {
      const uint16_t* row = &index[static_cast<size_t>(band + k) * width];
      for (int x = 0; x < width; ++x) {
        std::vector<uint8_t>& bits = bits_of[row[x]];
        if (bits.empty()) {
          bits.assign(static_cast<size_t>(width), 0);
          used.push_back(row[x]);
        }
        bits[static_cast<size_t>(x)] |= static_cast<uint8_t>(1 << k);
      }
    }
    // Sorted so that the output does not depend on the order in which registers first appear.
    std::sort(used.begin(), used.end());
    bool first_colour = true;
    for (const uint16_t r : used) {
      std::vector<uint8_t> bits = std::move(bits_of[r]);
      // Emptied after use, so that an empty vector again means "not used" in the next band.
      bits_of[r].clear();
      if (!first_colour) out += '$';  // back to the band's start for the next colour
      first_colour = false;
      out += "#" + std::to_string(r);
      // Trailing empty sixels are left out: they draw nothing.
      int end = width;
      while (end > 0 && bits[static_cast<size_t>(end - 1)] == 0) --end;
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && bits[static_cast<size_t>(x + run)] == bits[static_cast<size_t>(x)]) ++run;
        // A sixel character is 63 plus its six bits: '?' draws nothing and '~' all six; bits
        // 000001 give '@'.
        append_run(out, static_cast<char>(63 + bits[static_cast<size_t>(x)]), run);
        x += run;
      }
    }
    // Graphics newline: the next band starts six pixel rows lower at the left edge. The last band
    // gets one too, and then the string terminator closes the image.
    out += '-';  // next band
  }
  return out + "\x1b\\";
}

}  // namespace

// With sixel and a known cell size, units are pixels in a space one row short of the screen, so
// the scale is 1:1. Example: 80 x 30 cells of 10 x 20 give 800 x 580, and a 320 x 200 picture
// becomes 800 x 500. That is 25 rows, placed at row 1 + (29 - 25) / 2 = 3. Otherwise units are
// cells or half cells shaped like the cell, taken as 1 x 2 when unknown. Odd leftovers go to the
// right and bottom.
PicturePlace place_picture(int width, int height, const PictureTerminal& terminal) {
  PicturePlace place;
  const bool known_cells = terminal.cell_width > 0 && terminal.cell_height > 0;
  const double cell_width = known_cells ? terminal.cell_width : 1, cell_height = known_cells ? terminal.cell_height : 2;
  if (terminal.sixel && known_cells) {
    const int usable_rows = std::max(1, terminal.rows - 1);
    std::tie(place.width, place.height) = fitted_units(width, height, terminal.columns * terminal.cell_width,
                                                       usable_rows * terminal.cell_height, 1, 1);
    const int columns_used = (place.width + terminal.cell_width - 1) / terminal.cell_width;
    const int rows_used = (place.height + terminal.cell_height - 1) / terminal.cell_height;
    place.column = 1 + (terminal.columns - columns_used) / 2;
    place.row = 1 + (usable_rows - rows_used) / 2;
    return place;
  }
  const int units_per_cell = terminal.plain_cells ? 1 : 2;
  std::tie(place.width, place.height) = fitted_units(width, height, terminal.columns, terminal.rows * units_per_cell,
                                                     cell_width, cell_height / units_per_cell);
  const int rows_used = (place.height + units_per_cell - 1) / units_per_cell;
  place.column = 1 + (terminal.columns - place.width) / 2;
  place.row = 1 + (terminal.rows - rows_used) / 2;
  return place;
}

std::vector<uint8_t> scale_picture(const std::vector<uint8_t>& rgb, int width, int height, const PicturePlace& place) {
  const std::array<float, 256>& linear = linear_table();
  std::vector<uint8_t> out(static_cast<size_t>(place.width) * place.height * 3);
  // The columns of the picture that each unit column covers.
  std::vector<std::pair<int, int>> columns(static_cast<size_t>(place.width));
  for (int i = 0; i < place.width; ++i) {
    // Unit column i covers source columns from i*width/place.width up to (i+1)*width/place.width,
    // using 64-bit products. At least one column is always covered, so when enlarging, each source
    // column repeats. Example: 40 columns into 80 gives units 0 and 1 both [0, 1).
    const int first = static_cast<int>(static_cast<int64_t>(i) * width / place.width);
    const int last = static_cast<int>(static_cast<int64_t>(i + 1) * width / place.width);
    columns[static_cast<size_t>(i)] = {first, std::max(last, first + 1)};
  }
  std::vector<double> sums(static_cast<size_t>(place.width) * 3);
  for (int j = 0; j < place.height; ++j) {
    const int top = static_cast<int>(static_cast<int64_t>(j) * height / place.height);
    const int bottom = std::max(static_cast<int>(static_cast<int64_t>(j + 1) * height / place.height), top + 1);
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int y = top; y < bottom; ++y) {
      const uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
      for (int i = 0; i < place.width; ++i) {
        for (int x = columns[static_cast<size_t>(i)].first; x < columns[static_cast<size_t>(i)].second; ++x) {
          for (int c = 0; c < 3; ++c) sums[static_cast<size_t>(i) * 3 + c] += linear[row[x * 3 + c]];
        }
      }
    }
    for (int i = 0; i < place.width; ++i) {
      const double covered = static_cast<double>(bottom - top) *
                             (columns[static_cast<size_t>(i)].second - columns[static_cast<size_t>(i)].first);
      for (int c = 0; c < 3; ++c) {
        // The mean is taken in linear light. A black and white checker averages to 0.5, giving
        // sRGB 188 rather than 128.
        const double mean = sums[static_cast<size_t>(i) * 3 + c] / covered;
        out[(static_cast<size_t>(j) * place.width + i) * 3 + c] = to_srgb(mean);
      }
    }
  }
  return out;
}

// Only entries 16 to 255 are searched: the cube, with levels LEVELS[(i-16)/36], [(i-16)/6%6] and
// [(i-16)%6] for red, green and blue, and greys 8 + 10k. Ties keep the lower index. Examples:
// (255, 0, 0) gives 196; (128, 128, 128) gives grey 244, at distance 0, against cube entry 102 at
// 147.
int nearest_of_256(uint8_t red, uint8_t green, uint8_t blue) {
  static constexpr int LEVELS[6] = {0, 95, 135, 175, 215, 255};
  const uint32_t wanted = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  int best = 16, best_distance = 1 << 30;
  for (int index = 16; index < 256; ++index) {
    int r, g, b;
    if (index < 232) {
      r = LEVELS[(index - 16) / 36];
      g = LEVELS[(index - 16) / 6 % 6];
      b = LEVELS[(index - 16) % 6];
    } else {
      r = g = b = 8 + 10 * (index - 232);
    }
    const int d = distance(wanted, static_cast<uint32_t>(r << 16 | g << 8 | b));
    if (d < best_distance) {
      best = index;
      best_distance = d;
    }
  }
  return best;
}

// Must test sixel under the same conditions as place_picture, or the units would be read as the
// wrong kind.
std::string render_picture(const std::vector<uint8_t>& rgb, int width, int height, const PictureTerminal& terminal) {
  const PicturePlace place = place_picture(width, height, terminal);
  const std::vector<uint8_t> units = scale_picture(rgb, width, height, place);
  const bool sixel = terminal.sixel && terminal.cell_width > 0 && terminal.cell_height > 0;
  if (!sixel) return text_cells(units, place, terminal);
  // Black blanks everywhere, then the image over them.
  std::string out = "\x1b[0;40m";
  // Every row is blanked in black and the colours reset before the image. The image then starts at
  // the placed cell, with its offset counted in cells, not pixels.
  for (int row = 1; row <= terminal.rows; ++row) {
    append_move(out, row, 1);
    out.append(static_cast<size_t>(terminal.columns), ' ');
  }
  out += "\x1b[0m";
  append_move(out, place.row, place.column);
  return out + sixel_image(units, place.width, place.height, terminal.colour_registers);
}
