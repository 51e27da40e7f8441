#include "pictures/fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "pictures/workers.h"

namespace {

// Output rows resampled at a time: the source's linear copy is made one band of rows at a time, so a large
// source never has a second full-size copy (a band of a 4000 x 3000 source is about 13 MiB).
constexpr int BAND_ROWS = 24;

// Threads that resample a large source at once, each with a band of its own.
constexpr int MOST_WORKERS = 4;

// The linear light of an sRGB component.
double linear_of(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }

// The linear light (0 to 1) of each 8-bit sRGB component.
struct LinearTable {
  std::array<float, 256> light{};
  LinearTable() {
    for (int c = 0; c < 256; ++c) {
      light[c] = static_cast<float>(linear_of(c / 255.0));
    }
  }
};

const LinearTable& linear_table() {
  static const LinearTable table;
  return table;
}

// Rows [first_row, end_row) and columns [first_column, end_column) of `source` in linear light, composed over
// black (in linear light, where light adds up), three components a pixel. The light is handed to stb_image_resize
// as floating point: its own sRGB decoding of 16-bit components costs a power function per component, and its
// 16-bit linear input a division per component; floating point in and out keeps every bit besides.
void linear_band(const SourcePixels& source, int first_row, int end_row, int first_column, int end_column,
                 std::vector<float>& band) {
  const LinearTable& table = linear_table();
  const size_t columns = static_cast<size_t>(end_column - first_column);
  const size_t step = source.has_alpha ? 4 : 3;
  band.resize(columns * static_cast<size_t>(end_row - first_row) * 3);
  float* out = band.data();
  for (int y = first_row; y < end_row; ++y) {
    const uint8_t* in = source.pixels + static_cast<size_t>(y) * source.row_bytes + first_column * step;
    if (source.light_of) {
      // A colour profile's transform gives the light itself; alpha is composed here as below.
      source.light_of(in, static_cast<int>(columns), out);
      if (source.has_alpha) {
        for (size_t x = 0; x < columns; ++x) {
          for (int c = 0; c < 3; ++c) out[x * 3 + c] *= in[x * 4 + 3] / 255.0f;
        }
      }
      out += columns * 3;
      continue;
    }
    for (size_t x = 0; x < columns; ++x, in += step, out += 3) {
      if (!source.has_alpha || in[3] == 255) {
        out[0] = table.light[in[0]];
        out[1] = table.light[in[1]];
        out[2] = table.light[in[2]];
      } else {
        for (int c = 0; c < 3; ++c) out[c] = table.light[in[c]] * (in[3] / 255.0f);
      }
    }
  }
}

// The side of the threshold matrix of ordered dithering: 1,024 cells, so 1,024 levels of light.
constexpr int NOISE_SIDE = 32;
constexpr int NOISE_CELLS = NOISE_SIDE * NOISE_SIDE;

// e^x for x <= 0, as the compiler works it out: halved until small, its series, then squared back.
constexpr double exp_of(double x) {
  int halvings = 0;
  while (x < -0.5) x /= 2, ++halvings;
  double term = 1, sum = 1;
  for (int n = 1; n < 20; ++n) term *= x / n, sum += term;
  while (halvings-- > 0) sum *= sum;
  return sum;
}

// A blue-noise threshold matrix by Ulichney's void-and-cluster method, made by the compiler: each cell's rank,
// so that the cells of lowest rank, however many, are spread evenly with no pattern of their own. Clusters and
// voids are told by each cell's "energy", the sum of a Gaussian (sigma 1.5) of its distance to every lit cell,
// on a torus so that the matrix tiles without seams.
struct BlueNoise {
  std::array<uint16_t, NOISE_CELLS> rank{};

  constexpr BlueNoise() {
    // The Gaussian within REACH cells each way; beyond, it is below a thousandth of its peak.
    constexpr int REACH = 5;
    std::array<double, (2 * REACH + 1) * (2 * REACH + 1)> kernel{};
    for (int dy = -REACH; dy <= REACH; ++dy) {
      for (int dx = -REACH; dx <= REACH; ++dx) {
        kernel[(dy + REACH) * (2 * REACH + 1) + dx + REACH] = exp_of(-(dx * dx + dy * dy) / (2 * 1.5 * 1.5));
      }
    }
    std::array<bool, NOISE_CELLS> lit{};
    std::array<double, NOISE_CELLS> energy{};
    auto toggle = [&](int cell, bool on) {
      lit[cell] = on;
      const int cx = cell % NOISE_SIDE, cy = cell / NOISE_SIDE;
      for (int dy = -REACH; dy <= REACH; ++dy) {
        for (int dx = -REACH; dx <= REACH; ++dx) {
          const int target = (cy + dy + NOISE_SIDE) % NOISE_SIDE * NOISE_SIDE + (cx + dx + NOISE_SIDE) % NOISE_SIDE;
          const double share = kernel[(dy + REACH) * (2 * REACH + 1) + dx + REACH];
          energy[target] += on ? share : -share;
        }
      }
    };
    // The tightest cluster among the lit cells, or the largest void among the dark ones.
    auto extreme = [&](bool among_lit) {
      int best = -1;
      for (int cell = 0; cell < NOISE_CELLS; ++cell) {
        if (lit[cell] != among_lit) continue;
        if (best < 0 || (among_lit ? energy[cell] > energy[best] : energy[cell] < energy[best])) best = cell;
      }
      return best;
    };
    // A first pattern of a tenth of the cells, placed by a fixed pseudo-random sequence, then relaxed: the
    // tightest cluster moves to the largest void until it would come back where it was.
    constexpr int FIRST_LIT = NOISE_CELLS / 10;
    uint32_t state = 12345;
    for (int placed = 0; placed < FIRST_LIT;) {
      state = state * 1664525u + 1013904223u;
      const int cell = static_cast<int>(state >> 16) % NOISE_CELLS;
      if (!lit[cell]) toggle(cell, true), ++placed;
    }
    for (;;) {
      const int cluster = extreme(true);
      toggle(cluster, false);
      const int void_cell = extreme(false);
      toggle(void_cell, true);
      if (void_cell == cluster) break;
    }
    const std::array<bool, NOISE_CELLS> first = lit;
    const std::array<double, NOISE_CELLS> first_energy = energy;
    // Ranks below the first pattern's count: its cells taken away, the tightest cluster first.
    for (int r = FIRST_LIT - 1; r >= 0; --r) {
      const int cluster = extreme(true);
      toggle(cluster, false);
      rank[cluster] = static_cast<uint16_t>(r);
    }
    // The others: the largest void filled first (past half, the largest void of the lit cells is the tightest
    // cluster of the dark ones, since the two energies add up to the same everywhere).
    lit = first;
    energy = first_energy;
    for (int r = FIRST_LIT; r < NOISE_CELLS; ++r) {
      const int void_cell = extreme(false);
      toggle(void_cell, true);
      rank[void_cell] = static_cast<uint16_t>(r);
    }
  }

  // The threshold of the cell at (x, y): its rank's share of the cells, centred in its step.
  float threshold(int x, int y) const {
    return (rank[(y % NOISE_SIDE) * NOISE_SIDE + x % NOISE_SIDE] + 0.5f) / NOISE_CELLS;
  }
};

constexpr BlueNoise BLUE_NOISE;

// The build lights a component above 128; in linear light that is above the light of 128.5, halfway to the next
// value, so that a resampled component is lit exactly when its nearest 8-bit value would be.
const float BUILD_THRESHOLD_LINEAR = static_cast<float>(linear_of(128.5 / 255.0));

// Where a share of a pixel's error goes: `dx` columns ahead (in the row's direction) and `dy` rows down.
struct Spread {
  int dx, dy;
  float weight;
};

// Floyd and Steinberg's weights; Sierra's, over three rows, which leave fewer "worms" in smooth areas; and
// Atkinson's, which pass on only six eighths of the error: more contrast, less noise, and a flat light below an
// eighth of full (sRGB 99) goes to black, above seven eighths (sRGB 240) to white.
constexpr Spread FLOYD_STEINBERG[] = {{1, 0, 7 / 16.f}, {-1, 1, 3 / 16.f}, {0, 1, 5 / 16.f}, {1, 1, 1 / 16.f}};
constexpr Spread SIERRA[] = {{1, 0, 5 / 32.f},  {2, 0, 3 / 32.f},  {-2, 1, 2 / 32.f}, {-1, 1, 4 / 32.f},
                             {0, 1, 5 / 32.f},  {1, 1, 4 / 32.f},  {2, 1, 2 / 32.f},  {-1, 2, 2 / 32.f},
                             {0, 2, 3 / 32.f},  {1, 2, 2 / 32.f}};
constexpr Spread ATKINSON[] = {{1, 0, 1 / 8.f}, {2, 0, 1 / 8.f}, {-1, 1, 1 / 8.f},
                               {0, 1, 1 / 8.f}, {1, 1, 1 / 8.f}, {0, 2, 1 / 8.f}};

// The luminance of linear red, green and blue (ITU-R BT.709, the primaries of sRGB).
constexpr float LUMINANCE[3] = {0.2126f, 0.7152f, 0.0722f};

// How far a colour is from a wanted one, `difference` being their difference in linear light: the difference of
// luminance counts fully, what is left of each component (the difference of colour) counts for CHROMA_WEIGHT.
// Components chosen one by one light a dark neutral grey with red, green and blue dots as often as with white
// ones; weighing colour against luminance keeps it neutral, since white and black are the only colours without
// any.
constexpr float CHROMA_WEIGHT = 0.5f;
float colour_distance(const float difference[3]) {
  const float luminance =
      LUMINANCE[0] * difference[0] + LUMINANCE[1] * difference[1] + LUMINANCE[2] * difference[2];
  float chroma = 0;
  for (int c = 0; c < 3; ++c) chroma += (difference[c] - luminance) * (difference[c] - luminance);
  return luminance * luminance + CHROMA_WEIGHT * chroma;
}

// The nearest of the eight colours (bit 0 red, 1 green, 2 blue) to `wanted`, lit a component at a time past
// `threshold` rather than past half.
int nearest_colour(const float wanted[3], float threshold) {
  int best = 0;
  float best_distance = 0;
  for (int colour = 0; colour < 8; ++colour) {
    float difference[3];
    for (int c = 0; c < 3; ++c) difference[c] = wanted[c] + (0.5f - threshold) - static_cast<float>(colour >> c & 1);
    const float distance = colour_distance(difference);
    if (colour == 0 || distance < best_distance) best = colour, best_distance = distance;
  }
  return best;
}

// The threshold of error diffusion at (x, y): the blue-noise matrix's, each tile of it shifted by a hash of its
// place, so that no pattern repeats. A pixel is lit when its light with the error carried to it passes a
// threshold anywhere between 0 and 1 rather than half: a dark area then lights its first pixels at once where its
// error would otherwise take rows to build up to half (a flat field of sRGB 20 lit nothing in its first 40 rows),
// and a flat field lights no rows of dots all at once; the error still carries every bit of light on.
}  // namespace

float diffusion_threshold(int x, int y) {
  uint32_t hash = static_cast<uint32_t>(x / NOISE_SIDE) * 73856093u ^ static_cast<uint32_t>(y / NOISE_SIDE) * 19349663u;
  hash *= 2654435761u;
  hash ^= hash >> 15;
  hash *= 2246822519u;
  hash ^= hash >> 13;
  const int shift_x = static_cast<int>(hash % NOISE_SIDE), shift_y = static_cast<int>(hash / NOISE_SIDE % NOISE_SIDE);
  return BLUE_NOISE.threshold(x + shift_x, y + shift_y);
}

namespace {

// Error diffusion in linear light by `kernel`: each pixel takes the nearest of the eight colours to its light
// with the error carried to it, and what it misses or exceeds goes on, component by component, to its unvisited
// neighbours. Rows run alternately left and right, so no drift builds up one way. Atkinson's weights keep the
// threshold at half (`varied_threshold` false): with the quarter of the error they drop, a varied threshold would
// lift dark areas and dim bright ones instead of giving them their contrast.
void diffuse(const LinearArea& area, std::span<const Spread> kernel, bool varied_threshold, Picture& picture) {
  constexpr int W = PICTURE_WIDTH;
  constexpr int MARGIN = 2;  // the farthest any kernel reaches sideways, so that the edges need no test
  constexpr int ROWS = 3;    // this row and the two below, as far as any kernel reaches
  std::array<std::vector<float>, ROWS> errors;
  for (auto& row : errors) row.assign((W + 2 * MARGIN) * 3, 0.0f);
  Picture warm_up;
  // Step s dithers row s of the warm-up, then row s - WARM_UP_ROWS of the picture.
  for (int step = 0; step < WARM_UP_ROWS + SHOWN_ROWS; ++step) {
    const int y = step < WARM_UP_ROWS ? step : step - WARM_UP_ROWS;
    Picture& out = step < WARM_UP_ROWS ? warm_up : picture;
    const bool rightwards = step % 2 == 0;
    for (int i = 0; i < W; ++i) {
      const int x = rightwards ? i : W - 1 - i;
      const float* light = &area.components[(static_cast<size_t>(y) * W + x) * 3];
      const float* carried = &errors[step % ROWS][static_cast<size_t>(x + MARGIN) * 3];
      float wanted[3];
      for (int c = 0; c < 3; ++c) wanted[c] = light[c] + carried[c];
      const int colour = nearest_colour(wanted, varied_threshold ? diffusion_threshold(x, y) : 0.5f);
      for (int c = 0; c < 3; ++c) {
        const float error = wanted[c] - static_cast<float>(colour >> c & 1);
        for (const Spread& spread : kernel) {
          const int to = x + (rightwards ? spread.dx : -spread.dx) + MARGIN;
          errors[(step + spread.dy) % ROWS][static_cast<size_t>(to) * 3 + c] += error * spread.weight;
        }
      }
      out.at(x, y) = {static_cast<uint8_t>((colour & 1) * 255), static_cast<uint8_t>((colour >> 1 & 1) * 255),
                      static_cast<uint8_t>((colour >> 2 & 1) * 255)};
    }
    std::fill(errors[step % ROWS].begin(), errors[step % ROWS].end(), 0.0f);
  }
}

// Each component is lit when its light passes its cell's threshold in the blue-noise matrix: cell k stands for
// (k + 0.5) / 1024, so a flat light v lights about v x 1024 of every 1,024 pixels, spread with no pattern, and a
// small change of the source changes few pixels. The three components share the threshold, so a neutral grey
// lights white pixels.
void order(const LinearArea& area, Picture& picture) {
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const float threshold = BLUE_NOISE.threshold(x, y);
      const float* light = &area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x) * 3];
      picture.at(x, y) = {static_cast<uint8_t>(light[0] > threshold ? 255 : 0),
                          static_cast<uint8_t>(light[1] > threshold ? 255 : 0),
                          static_cast<uint8_t>(light[2] > threshold ? 255 : 0)};
    }
  }
}

void threshold(const LinearArea& area, Picture& picture) {
  const float limit = BUILD_THRESHOLD_LINEAR;
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const float* light = &area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x) * 3];
      picture.at(x, y) = {static_cast<uint8_t>(light[0] > limit ? 255 : 0),
                          static_cast<uint8_t>(light[1] > limit ? 255 : 0),
                          static_cast<uint8_t>(light[2] > limit ? 255 : 0)};
    }
  }
}

// Where a source column (or row) goes when reducing: the first output pixel it covers (-1 for none) and the
// shares of its width, in output pixels, that fall in that one and in the next.
struct Cover {
  int first = -1;
  float share = 0, rest = 0;
};

// The covers of source pixels [begin, end) that a region starting at source coordinate `start` maps onto `count`
// output pixels, at `scale` output pixels a source pixel (below 1, so a source pixel spans two at most).
std::vector<Cover> covers_of(int begin, int end, double start, double scale, int count) {
  std::vector<Cover> covers(static_cast<size_t>(std::max(0, end - begin)));
  for (int p = begin; p < end; ++p) {
    const double low = std::max(0.0, (p - start) * scale), high = std::min<double>(count, (p + 1 - start) * scale);
    if (high <= low) continue;
    Cover& cover = covers[static_cast<size_t>(p - begin)];
    cover.first = std::min(count - 1, static_cast<int>(std::floor(low)));
    const double boundary = cover.first + 1.0;
    cover.share = static_cast<float>(std::min(high, boundary) - low);
    cover.rest = static_cast<float>(std::max(0.0, high - boundary));
  }
  return covers;
}

// Reduces output rows [first, first + rows) of the placement by area sums: each source pixel's light, turned
// from its sRGB row, is added to the one or two output pixels it covers across and down with the share it
// covers of them. Each output pixel's shares add up to its own area, 1, so the sums are the mean light.
void reduce_band(const SourcePixels& source, const FitPlacement& placement, const std::vector<Cover>& columns,
                 int first_column, int first, int rows, LinearArea& area) {
  const double scale_y = placement.height / placement.source_height;
  const int first_row = std::max(0, static_cast<int>(std::floor(placement.source_top + first / scale_y)) - 1);
  const int end_row = std::min(source.height,
                               static_cast<int>(std::ceil(placement.source_top + (first + rows) / scale_y)) + 1);
  source.wait_for_rows(end_row);
  const size_t width = static_cast<size_t>(placement.width);
  std::vector<float> sums(width * static_cast<size_t>(rows) * 3), across(width * 3), light;
  const std::vector<Cover> down = covers_of(first_row, end_row, placement.source_top, scale_y, placement.height);
  for (int y = first_row; y < end_row; ++y) {
    const Cover& row = down[static_cast<size_t>(y - first_row)];
    const int to = row.first - first;  // the band's row it adds to first
    if (row.first < 0 || to + 1 < 0 || to >= rows) continue;
    linear_band(source, y, y + 1, first_column, first_column + static_cast<int>(columns.size()), light);
    std::fill(across.begin(), across.end(), 0.0f);
    for (size_t c = 0; c < columns.size(); ++c) {
      const Cover& column = columns[c];
      if (column.first < 0) continue;
      float* out = &across[static_cast<size_t>(column.first) * 3];
      for (int k = 0; k < 3; ++k) out[k] += light[c * 3 + k] * column.share;
      if (column.rest > 0) {
        for (int k = 0; k < 3; ++k) out[3 + k] += light[c * 3 + k] * column.rest;
      }
    }
    auto add = [&](int band_row, float share) {
      if (band_row < 0 || band_row >= rows || share <= 0) return;
      float* out = &sums[static_cast<size_t>(band_row) * width * 3];
      for (size_t i = 0; i < width * 3; ++i) out[i] += across[i] * share;
    };
    add(to, row.share);
    add(to + 1, row.rest);
  }
  for (int r = 0; r < rows; ++r) {
    const size_t to = (static_cast<size_t>(placement.top + first + r) * PICTURE_WIDTH + placement.left) * 3;
    std::copy_n(&sums[static_cast<size_t>(r) * width * 3], width * 3, &area.components[to]);
  }
}

// Whether a source is already a board picture, to be taken pixel for pixel.
bool board_sized(int width, int height) {
  return width == PICTURE_WIDTH && (height == PICTURE_HEIGHT || height == SHOWN_ROWS);
}

}  // namespace

FitPlacement fit_placement(int width, int height, const FitOptions& options) {
  const double pixel_aspect = options.square_pixels ? 1.0 : PIXEL_ASPECT;
  // Width over height as the TV shows them: the source's (its pixels are square) and the shown area's.
  const double source_shape = static_cast<double>(width) / height;
  const double area_shape = PICTURE_WIDTH * pixel_aspect / SHOWN_ROWS;
  FitPlacement placement{0, 0, static_cast<double>(width), static_cast<double>(height), 0, 0, PICTURE_WIDTH,
                         SHOWN_ROWS};
  switch (options.shape) {
    case FitShape::stretch: break;
    case FitShape::whole:
      if (source_shape > area_shape) {
        placement.height = std::clamp(static_cast<int>(std::lround(PICTURE_WIDTH * pixel_aspect / source_shape)), 1,
                                      SHOWN_ROWS);
        placement.top = (SHOWN_ROWS - placement.height) / 2;
      } else {
        placement.width = std::clamp(static_cast<int>(std::lround(SHOWN_ROWS * source_shape / pixel_aspect)), 1,
                                     PICTURE_WIDTH);
        placement.left = (PICTURE_WIDTH - placement.width) / 2;
      }
      break;
    case FitShape::crop:
      if (source_shape > area_shape) {
        placement.source_width = height * area_shape;
        placement.source_left = (width - placement.source_width) / 2;
      } else {
        placement.source_height = width / area_shape;
        placement.source_top = (height - placement.source_height) / 2;
      }
      break;
  }
  return placement;
}

double source_reduction(int width, int height, const FitOptions& options) {
  if (board_sized(width, height)) return 1;
  const FitPlacement placement = fit_placement(width, height, options);
  return std::max(1.0, std::min(placement.source_width / placement.width, placement.source_height / placement.height));
}

LinearArea resample_source(const SourcePixels& source, const FitPlacement& placement) {
  LinearArea area;
  if (board_sized(source.width, source.height)) {
    // Already the board's picture: each shown row's light as it is, the row never shown left out.
    std::vector<float> band;
    for (int first = 0; first < SHOWN_ROWS; first += BAND_ROWS) {
      const int end = std::min(SHOWN_ROWS, first + BAND_ROWS);
      source.wait_for_rows(end);
      linear_band(source, first, end, 0, PICTURE_WIDTH, band);
      std::copy(band.begin(), band.end(), area.components.begin() + static_cast<ptrdiff_t>(first) * PICTURE_WIDTH * 3);
    }
    return area;
  }
  const double scale_x = placement.width / placement.source_width;
  const double scale_y = placement.height / placement.source_height;
  // Reducing, each output pixel is the average of the source area it covers (stb's box filter is exact area
  // averaging then): with many source pixels to a pixel no filter does better, and it has no negative lobe.
  // Enlarging takes the triangle (tent) filter, which has none either: no dark ring follows a bright edge
  // (Mitchell's filter left one 2 to 7 pixels wide, down to 28 % of the light).
  auto filter_for = [](double scale) { return scale < 1 ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
  // Source pixels beyond a band that the filter may reach (its support, in output pixels, over the scale, or in
  // source pixels when enlarging), with two to spare for rounding.
  auto reach = [](double scale) {
    const double support = 1.0;  // the box's and the triangle's
    return static_cast<int>(std::ceil(support / std::min(scale, 1.0))) + 2;
  };
  const int first_column = std::max(0, static_cast<int>(std::floor(placement.source_left)) - reach(scale_x));
  const int end_column = std::min(
      source.width, static_cast<int>(std::ceil(placement.source_left + placement.source_width)) + reach(scale_x));
  // Reducing both ways, the area sums are made here, straight from the source's rows; otherwise by stb.
  const bool reducing = scale_x < 1 && scale_y < 1;
  const std::vector<Cover> columns =
      reducing ? covers_of(first_column, end_column, placement.source_left, scale_x, placement.width)
               : std::vector<Cover>{};
  // Resamples the output rows of the placement from band `first_band` on, every `stride`-th band.
  auto resample_rows = [&](int first_band, int stride) {
    std::vector<float> band;
    for (int first = first_band * BAND_ROWS; first < placement.height; first += stride * BAND_ROWS) {
      const int rows = std::min(BAND_ROWS, placement.height - first);
      if (reducing) {
        reduce_band(source, placement, columns, first_column, first, rows, area);
        continue;
      }
      const int first_row =
          std::max(0, static_cast<int>(std::floor(placement.source_top + first / scale_y)) - reach(scale_y));
      const int end_row = std::min(source.height, static_cast<int>(std::ceil(
                                                      placement.source_top + (first + rows) / scale_y)) +
                                                      reach(scale_y));
      source.wait_for_rows(end_row);
      linear_band(source, first_row, end_row, first_column, end_column, band);
      float* out =
          &area.components[(static_cast<size_t>(placement.top + first) * PICTURE_WIDTH + placement.left) * 3];
      // The band's pixel (x, y) lands at output ((x - offset_x) / scale_x) of the placement, as in the source.
      const double offset_x = (placement.source_left - first_column) * scale_x;
      const double offset_y = (placement.source_top - first_row) * scale_y + first;
      stbir_resize_subpixel(band.data(), end_column - first_column, end_row - first_row,
                            (end_column - first_column) * 3 * static_cast<int>(sizeof(float)), out,
                            placement.width, rows, PICTURE_WIDTH * 3 * static_cast<int>(sizeof(float)),
                            STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                            filter_for(scale_x), filter_for(scale_y), STBIR_COLORSPACE_LINEAR, nullptr,
                            static_cast<float>(scale_x), static_cast<float>(scale_y), static_cast<float>(offset_x),
                            static_cast<float>(offset_y));
    }
  };
  // The bands are independent: a large source is shared out between the processors, each taking every
  // workers-th band, so that all of them follow the rows as they are decoded from the top.
  const int64_t source_pixels = static_cast<int64_t>(source.width) * source.height;
  const int workers = source_pixels < (1 << 20) ? 1 : available_workers(MOST_WORKERS);
  run_workers(workers, [&](int worker) { resample_rows(worker, workers); });
  return area;
}

Picture dither_area(const LinearArea& area, Dither dither) {
  Picture picture;  // all black, the row the frame does not carry included
  switch (dither) {
    case Dither::diffusion: diffuse(area, FLOYD_STEINBERG, true, picture); break;
    case Dither::sierra: diffuse(area, SIERRA, true, picture); break;
    case Dither::atkinson: diffuse(area, ATKINSON, false, picture); break;
    case Dither::ordered: order(area, picture); break;
    case Dither::none: threshold(area, picture); break;
  }
  return picture;
}

Picture fit_picture(const SourcePixels& source, const FitOptions& options) {
  return dither_area(resample_source(source, fit_placement(source.width, source.height, options)), options.dither);
}
