#include "pictures/fit.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <cmath>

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

// The 8 x 8 Bayer matrix: each cell's rank, so that any run of lit cells is spread evenly over the tile.
constexpr uint8_t BAYER[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// The build lights a component above 128; in linear light that is above the light of 128.5, halfway to the next
// value, so that a resampled component is lit exactly when its nearest 8-bit value would be.
const float BUILD_THRESHOLD_LINEAR = static_cast<float>(linear_of(128.5 / 255.0));

// Floyd and Steinberg's error diffusion in linear light: each component is lit when its light with the error
// carried to it passes half, and what it misses or exceeds goes on to its unvisited neighbours (7/16 ahead,
// 3/16, 5/16 and 1/16 on the next row). Rows run alternately left and right, so no drift builds up one way.
void diffuse(const LinearArea& area, Picture& picture) {
  constexpr int W = PICTURE_WIDTH;
  // Two rows of errors, one pixel wider at each end so that the edges need no test.
  std::vector<float> current((W + 2) * 3), next((W + 2) * 3);
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    const bool rightwards = y % 2 == 0;
    const int step = rightwards ? 1 : -1;
    for (int i = 0; i < W; ++i) {
      const int x = rightwards ? i : W - 1 - i;
      uint8_t lit[3];
      for (int c = 0; c < 3; ++c) {
        const float light = area.components[(static_cast<size_t>(y) * W + x) * 3 + c];
        const size_t here = static_cast<size_t>(x + 1) * 3 + c;
        const float wanted = light + current[here];
        lit[c] = wanted > 0.5f ? 1 : 0;
        const float error = wanted - lit[c];
        current[here + step * 3] += error * (7.0f / 16.0f);
        next[here - step * 3] += error * (3.0f / 16.0f);
        next[here] += error * (5.0f / 16.0f);
        next[here + step * 3] += error * (1.0f / 16.0f);
      }
      picture.at(x, y) = {static_cast<uint8_t>(lit[0] * 255), static_cast<uint8_t>(lit[1] * 255),
                          static_cast<uint8_t>(lit[2] * 255)};
    }
    std::swap(current, next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
}

// Each component is lit when its light passes its cell's threshold: cell k of the Bayer tile stands for
// (k + 0.5) / 64, so a flat light v lights about v x 64 of every 64 pixels, whatever the source does nearby.
void order(const LinearArea& area, Picture& picture) {
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const float threshold = (BAYER[y % 8][x % 8] + 0.5f) / 64.0f;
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

LinearArea resample_source(const SourcePixels& source, const FitPlacement& placement) {
  LinearArea area;
  const double scale_x = placement.width / placement.source_width;
  const double scale_y = placement.height / placement.source_height;
  // Reducing by more than half, each output pixel is the average of the source area it covers (stb's box filter
  // is exact area averaging then): with many source pixels to a pixel no filter does better, and it costs half of
  // Mitchell's. Enlarging or reducing a little takes Mitchell's filter.
  auto filter_for = [](double scale) { return scale < 0.5 ? STBIR_FILTER_BOX : STBIR_FILTER_MITCHELL; };
  // Source pixels beyond a band that the filter may reach (its support, in output pixels, over the scale, or in
  // source pixels when enlarging), with two to spare for rounding.
  auto reach = [&filter_for](double scale) {
    const double support = filter_for(scale) == STBIR_FILTER_BOX ? 1.0 : 2.0;
    return static_cast<int>(std::ceil(support / std::min(scale, 1.0))) + 2;
  };
  const int first_column = std::max(0, static_cast<int>(std::floor(placement.source_left)) - reach(scale_x));
  const int end_column = std::min(
      source.width, static_cast<int>(std::ceil(placement.source_left + placement.source_width)) + reach(scale_x));
  // Resamples the output rows of the placement from band `first_band` on, every `stride`-th band.
  auto resample_rows = [&](int first_band, int stride) {
    std::vector<float> band;
    for (int first = first_band * BAND_ROWS; first < placement.height; first += stride * BAND_ROWS) {
      const int rows = std::min(BAND_ROWS, placement.height - first);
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
    case Dither::diffusion: diffuse(area, picture); break;
    case Dither::ordered: order(area, picture); break;
    case Dither::none: threshold(area, picture); break;
  }
  return picture;
}

Picture fit_picture(const SourcePixels& source, const FitOptions& options) {
  return dither_area(resample_source(source, fit_placement(source.width, source.height, options)), options.dither);
}
