#include "pictures/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A source's RGBA bytes and the view of them that fitting takes.
struct Source {
  std::vector<uint8_t> rgba;
  SourcePixels pixels;
  operator const SourcePixels&() const { return pixels; }
};

// A source of `width` x `height` whose pixel (x, y) is `colour(x, y)` as red, green, blue, alpha.
Source make_source(int width, int height, const std::function<std::array<uint8_t, 4>(int, int)>& colour) {
  Source source{std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto rgba = colour(x, y);
      std::copy(rgba.begin(), rgba.end(), source.rgba.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
    }
  }
  source.pixels = {source.rgba.data(), width, height, static_cast<size_t>(width) * 4, true, nullptr, nullptr};
  return source;
}

Source flat_source(int width, int height, std::array<uint8_t, 4> colour) {
  return make_source(width, height, [colour](int, int) { return colour; });
}

// The share of pixels of rows [first_row, end_row) and columns [first_column, end_column) whose red is lit.
double lit_share(const Picture& picture, int first_column, int end_column, int first_row, int end_row, int colour = 0) {
  int lit = 0;
  for (int y = first_row; y < end_row; ++y) {
    for (int x = first_column; x < end_column; ++x) {
      const Rgb& pixel = picture.at(x, y);
      lit += (colour == 0 ? pixel.red : colour == 1 ? pixel.green : pixel.blue) == 255;
    }
  }
  return static_cast<double>(lit) / ((end_column - first_column) * (end_row - first_row));
}

void expect_board_picture(const Picture& picture) {
  for (int y = 0; y < PICTURE_HEIGHT; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      for (uint8_t component : {picture.at(x, y).red, picture.at(x, y).green, picture.at(x, y).blue}) {
        ASSERT_TRUE(component == 0 || component == 255) << x << ", " << y;
        if (y == PICTURE_HEIGHT - 1) {
          ASSERT_EQ(component, 0) << "the row the frame does not carry, at " << x;
        }
      }
    }
  }
}

TEST(FitPlacement, KeepsTheSourcesShapeOnTheTv) {
  struct Case {
    int width, height;
    FitOptions options;
    FitPlacement expected;
  };
  // On the TV a board pixel lasts 125 ns of the 52 µs that span the 768 columns of a 4:3 view, and a picture
  // row is one line of a field, two view rows: it is 0.125 x 768 / 52 / 2 = 12/13 as wide as tall. A 4:3 source
  // 400 pixels wide is 400 x 12/13 x 3 / 4 = 277 rows tall, 5 rows of bar above it.
  const Case cases[] = {
      {1200, 900, {}, {0, 0, 1200, 900, 0, 5, 400, 277}},
      // Square pixels: 287 rows at 4:3 are 382.7 pixels wide.
      {1200, 900, {FitShape::whole, Dither::none, true}, {0, 0, 1200, 900, 8, 0, 383, 287}},
      // A square source is 287 x 13/12 = 311 pixels wide, centred.
      {500, 500, {}, {0, 0, 500, 500, 44, 0, 311, 287}},
      // Cropped, a square source gives up rows above and below: the shown area is 400 x 12/13 = 369.2 wide for
      // 287 tall, so 500 wide shows 500 x 287 / 369.2 = 388.6 rows.
      {500, 500, {FitShape::crop}, {0, 55.68, 500, 388.65, 0, 0, 400, 287}},
      // Cropped, a wide source gives up columns: its 100 rows show 100 x 369.2 / 287 = 128.7 columns.
      {1000, 100, {FitShape::crop}, {435.67, 0, 128.65, 100, 0, 0, 400, 287}},
      {1000, 100, {FitShape::stretch}, {0, 0, 1000, 100, 0, 0, 400, 287}},
  };
  for (const Case& c : cases) {
    const FitPlacement placement = fit_placement(c.width, c.height, c.options);
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_NEAR(placement.source_left, c.expected.source_left, 0.1);
    EXPECT_NEAR(placement.source_top, c.expected.source_top, 0.1);
    EXPECT_NEAR(placement.source_width, c.expected.source_width, 0.1);
    EXPECT_NEAR(placement.source_height, c.expected.source_height, 0.1);
    EXPECT_EQ(placement.left, c.expected.left);
    EXPECT_EQ(placement.top, c.expected.top);
    EXPECT_EQ(placement.width, c.expected.width);
    EXPECT_EQ(placement.height, c.expected.height);
  }
}

TEST(FitPicture, ACircleComesOutRoundOnTheTv) {
  // A white disc of diameter 800 in a 1200 x 900 (4:3) source.
  const Source source = make_source(1200, 900, [](int x, int y) -> std::array<uint8_t, 4> {
    const double dx = x + 0.5 - 600, dy = y + 0.5 - 450;
    return dx * dx + dy * dy < 400.0 * 400.0 ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                              : std::array<uint8_t, 4>{0, 0, 0, 255};
  });
  const Picture picture = fit_picture(source, {FitShape::whole, Dither::none, false});
  expect_board_picture(picture);
  int left = PICTURE_WIDTH, right = -1, top = PICTURE_HEIGHT, bottom = -1;
  for (int y = 0; y < PICTURE_HEIGHT; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      if (picture.at(x, y).red == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // 277 rows show the 900: the disc is 246 rows tall and, its pixels being 12/13 as wide as tall, 13/12 times
  // as many pixels wide.
  const double width = right - left + 1, height = bottom - top + 1;
  EXPECT_NEAR(height, 246, 2);
  EXPECT_NEAR(width / height, 13.0 / 12, 0.015);
  EXPECT_NEAR((left + right) / 2.0, 199.5, 1);
  // The picture fills the width; black bars of 5 rows above and below it, then the row never shown.
  const Picture frame = fit_picture(flat_source(1200, 900, {255, 255, 255, 255}), {FitShape::whole, Dither::none});
  EXPECT_EQ(lit_share(frame, 0, 400, 0, 5), 0.0);
  EXPECT_EQ(lit_share(frame, 0, 400, 5, 282), 1.0);
  EXPECT_EQ(lit_share(frame, 0, 400, 282, 288), 0.0);
}

TEST(FitPicture, CropFillsTheAreaAndWholeLeavesBars) {
  const Source square = flat_source(300, 300, {255, 255, 255, 255});
  const Picture cropped = fit_picture(square, {FitShape::crop, Dither::diffusion});
  expect_board_picture(cropped);
  EXPECT_EQ(lit_share(cropped, 0, 400, 0, 287), 1.0);
  const Picture whole = fit_picture(square, {FitShape::whole, Dither::diffusion});
  // Whole, it is 287 x 13/12 = 311 pixels wide between bars.
  EXPECT_EQ(lit_share(whole, 44, 355, 0, 287), 1.0);
  EXPECT_EQ(lit_share(whole, 0, 44, 0, 288), 0.0);
  EXPECT_EQ(lit_share(whole, 355, 400, 0, 288), 0.0);
}

TEST(FitPicture, AFlatGreyKeepsItsLightOnTheTv) {
  // sRGB 128 is 21.6 % of full light: dithered, about that share of pixels is lit; the build's threshold alone
  // lights none, 128 not being above 128.
  const Source grey = flat_source(800, 600, {128, 128, 128, 255});
  const struct {
    Dither dither;
    double share;
  } cases[] = {{Dither::none, 0.0}, {Dither::diffusion, 0.216}, {Dither::ordered, 0.216}};
  for (const auto& c : cases) {
    const Picture picture = fit_picture(grey, {FitShape::stretch, c.dither});
    expect_board_picture(picture);
    for (int colour = 0; colour < 3; ++colour) {
      EXPECT_NEAR(lit_share(picture, 0, 400, 0, 287, colour), c.share, 0.01) << static_cast<int>(c.dither);
    }
  }
  // One step up, 129 is lit everywhere by the threshold.
  EXPECT_EQ(lit_share(fit_picture(flat_source(800, 600, {129, 129, 129, 255}), {FitShape::stretch, Dither::none}), 0,
                      400, 0, 287),
            1.0);
}

TEST(FitPicture, TransparencyIsComposedOverBlackInLinearLight) {
  // White at alpha 64 over black is 64 / 255 = 25 % of full light; transparent white is black.
  const Source source = make_source(800, 574, [](int x, int) -> std::array<uint8_t, 4> {
    return {255, 255, 255, static_cast<uint8_t>(x < 400 ? 64 : 0)};
  });
  const Picture picture = fit_picture(source, {FitShape::stretch, Dither::diffusion});
  EXPECT_NEAR(lit_share(picture, 0, 190, 0, 287), 0.251, 0.01);
  EXPECT_EQ(lit_share(picture, 210, 400, 0, 288), 0.0);
}

TEST(ResampleSource, ARampStaysSmoothAcrossTheSourceRows) {
  // A top-to-bottom ramp of linear light, 3000 rows: every output row has the light of the source rows it
  // covers, so no band of rows is shifted against the next.
  const int rows = 3000;
  auto srgb_of = [](double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  };
  const Source ramp = make_source(40, rows, [&](int, int y) -> std::array<uint8_t, 4> {
    const auto value = static_cast<uint8_t>(std::lround(255 * srgb_of(0.05 + 0.9 * y / (rows - 1.0))));
    return {value, value, value, 255};
  });
  const LinearArea area = resample_source(ramp, fit_placement(40, rows, {FitShape::stretch}));
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    const double centre = (y + 0.5) * rows / SHOWN_ROWS - 0.5;
    const double expected = 0.05 + 0.9 * centre / (rows - 1.0);
    ASSERT_NEAR(area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + 200) * 3], expected, 0.006)
        << "row " << y;
  }
}

// The linear light of an sRGB component (0 to 1), as IEC 61966-2-1 defines it.
double linear_of_srgb(double srgb) {
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

LinearArea flat_area(double light) {
  LinearArea area;
  std::fill(area.components.begin(), area.components.end(), static_cast<float>(light));
  return area;
}

TEST(DitherArea, DiffusionLightsAFlatFieldEvenlyFromItsFirstRow) {
  // Every band of 8 rows within 1 % of full light of the field's light, the first one included, from the
  // darkest levels to the brightest; and a dark field's first band lights about its share at once.
  for (Dither dither : {Dither::diffusion, Dither::sierra}) {
    for (int level : {3, 10, 20, 40, 64, 128, 188, 230, 254}) {
      const double light = linear_of_srgb(level / 255.0);
      const Picture picture = dither_area(flat_area(light), dither);
      SCOPED_TRACE("dither " + std::to_string(static_cast<int>(dither)) + ", sRGB " + std::to_string(level));
      for (int band = 0; band + 8 <= SHOWN_ROWS; band += 8) {
        for (int colour = 0; colour < 3; ++colour) {
          ASSERT_NEAR(lit_share(picture, 0, PICTURE_WIDTH, band, band + 8, colour), light, 0.01) << "rows " << band;
        }
      }
      if (level >= 20) {
        EXPECT_NEAR(lit_share(picture, 0, PICTURE_WIDTH, 0, 8), light, light / 2);
      }
    }
  }
}

TEST(DitherArea, OrderedDitheringHasALevelForEveryStepOfTheDark) {
  // 1,024 levels of light: every 8-bit level, the darkest included, lights its light within about a level
  // (a 64-level matrix was up to half of 1/64 off, and black below sRGB 22).
  for (int level = 0; level < 256; ++level) {
    const double light = linear_of_srgb(level / 255.0);
    const Picture picture = dither_area(flat_area(light), Dither::ordered);
    ASSERT_NEAR(lit_share(picture, 0, PICTURE_WIDTH, 0, SHOWN_ROWS), light, 1.5 / 1024) << "sRGB " << level;
  }
}

TEST(DitherArea, ADarkNeutralGreyStaysNeutral) {
  // A dark grey as a photo's sky has it, sRGB 40 with some noise in each component apart: its lit pixels are
  // mostly white, and each component keeps its light within 1 %.
  LinearArea area;
  double light[3] = {};
  uint32_t state = 1;
  for (size_t i = 0; i < area.components.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const int level = 40 + static_cast<int>(state >> 24) % 13 - 6;
    area.components[i] = static_cast<float>(linear_of_srgb(level / 255.0));
    light[i % 3] += area.components[i];
  }
  for (Dither dither : {Dither::diffusion, Dither::sierra}) {
    const Picture picture = dither_area(area, dither);
    int lit = 0, white = 0;
    for (int y = 0; y < SHOWN_ROWS; ++y) {
      for (int x = 0; x < PICTURE_WIDTH; ++x) {
        const Rgb& pixel = picture.at(x, y);
        lit += pixel.red || pixel.green || pixel.blue;
        white += pixel.red && pixel.green && pixel.blue;
      }
    }
    EXPECT_GT(white, 0.9 * lit) << white << " of " << lit;
    for (int colour = 0; colour < 3; ++colour) {
      const double mean = light[colour] / (PICTURE_WIDTH * SHOWN_ROWS);
      EXPECT_NEAR(lit_share(picture, 0, PICTURE_WIDTH, 0, SHOWN_ROWS, colour), mean, 0.01 * mean) << colour;
    }
  }
}

TEST(DitherArea, EachKernelSpreadsTheErrorAsPublishedInSerpentineOrder) {
  // A neutral grey pattern, followed here pixel by pixel as the diffusion is described: rows alternately left
  // to right and right to left, the first WARM_UP_ROWS rows dithered first and thrown away, a pixel lit past its
  // threshold (half for Atkinson's), its error shared out by the published weights.
  struct Weight {
    int dx, dy, share;
  };
  const struct {
    Dither dither;
    std::vector<Weight> weights;
    int whole;
    bool varied;
  } kernels[] = {
      {Dither::diffusion, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 16, true},
      {Dither::sierra,
       {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3},
        {1, 2, 2}},
       32,
       true},
      {Dither::atkinson, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}, 8, false},
  };
  LinearArea area;
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const float light = 0.05f + 0.9f * static_cast<float>((x * 37 + y * 101) % 256) / 255.0f;
      for (int c = 0; c < 3; ++c) area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x) * 3 + c] = light;
    }
  }
  constexpr int CHECKED_ROWS = 6;
  for (const auto& kernel : kernels) {
    const Picture picture = dither_area(area, kernel.dither);
    std::vector<std::vector<float>> error(WARM_UP_ROWS + CHECKED_ROWS + 2, std::vector<float>(PICTURE_WIDTH + 4));
    int differing = 0;
    for (int step = 0; step < WARM_UP_ROWS + CHECKED_ROWS; ++step) {
      const int y = step < WARM_UP_ROWS ? step : step - WARM_UP_ROWS;
      const bool rightwards = step % 2 == 0;
      for (int i = 0; i < PICTURE_WIDTH; ++i) {
        const int x = rightwards ? i : PICTURE_WIDTH - 1 - i;
        const float wanted = area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x) * 3] + error[step][x + 2];
        const bool lit = wanted > (kernel.varied ? diffusion_threshold(x, y) : 0.5f);
        for (const Weight& weight : kernel.weights) {
          error[step + weight.dy][x + 2 + (rightwards ? weight.dx : -weight.dx)] +=
              (wanted - (lit ? 1.0f : 0.0f)) * (static_cast<float>(weight.share) / static_cast<float>(kernel.whole));
        }
        if (step >= WARM_UP_ROWS) differing += (picture.at(x, y).red == 255) != lit;
      }
    }
    EXPECT_EQ(differing, 0) << "dither " << static_cast<int>(kernel.dither);
  }
}

TEST(DitherArea, SierraAndAtkinsonLightWhatTheyShould) {
  // Sierra's weights keep a flat field's light; Atkinson's, which drop a quarter of each error, keep a field of
  // half light at half, and put a field below an eighth of full light to black, above seven eighths to white.
  const struct {
    Dither dither;
    double light, share;
  } cases[] = {{Dither::sierra, linear_of_srgb(128 / 255.0), linear_of_srgb(128 / 255.0)},
               {Dither::sierra, 0.05, 0.05},
               {Dither::atkinson, 0.5, 0.5},
               {Dither::atkinson, 0.1, 0.0},
               {Dither::atkinson, 0.9, 1.0}};
  for (const auto& c : cases) {
    const Picture picture = dither_area(flat_area(c.light), c.dither);
    for (int colour = 0; colour < 3; ++colour) {
      EXPECT_NEAR(lit_share(picture, 0, PICTURE_WIDTH, 0, SHOWN_ROWS, colour), c.share, 0.002)
          << static_cast<int>(c.dither) << " at " << c.light;
    }
  }
}

TEST(ResampleSource, EnlargingABrightEdgeLeavesNoDarkRing) {
  // A dark field (sRGB 40) beside a bright one, 40 x 30 pixels enlarged tenfold: across every row the light
  // only rises, never below the dark field's nor above the bright one's, so no pixel is darker than both of its
  // neighbours.
  const Source edge = make_source(40, 30, [](int x, int) -> std::array<uint8_t, 4> {
    const uint8_t level = x < 20 ? 40 : 255;
    return {level, level, level, 255};
  });
  const LinearArea area = resample_source(edge, fit_placement(40, 30, {FitShape::stretch}));
  const float dark = static_cast<float>(linear_of_srgb(40 / 255.0));
  for (int y = 0; y < SHOWN_ROWS; ++y) {
    for (int x = 0; x < PICTURE_WIDTH; ++x) {
      const float light = area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x) * 3];
      ASSERT_GE(light, dark - 1e-6f) << x << ", " << y;
      ASSERT_LE(light, 1.0f + 1e-6f) << x << ", " << y;
      if (x > 0) {
        ASSERT_GE(light, area.components[(static_cast<size_t>(y) * PICTURE_WIDTH + x - 1) * 3] - 1e-6f) << x;
      }
    }
  }
}

TEST(ResampleSource, AReducedPixelIsTheMeanLightOfTheAreaItCovers) {
  // Sources of pseudo-random levels, reduced by steps that are no whole number, whole and cropped (the taken
  // part starting within a pixel): each output pixel is the mean light of the source area it covers, each source
  // pixel counted by the share of it inside that area.
  uint32_t state = 7;
  const Source noise = make_source(1000, 700, [&state](int, int) -> std::array<uint8_t, 4> {
    state = state * 1664525u + 1013904223u;
    return {static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(state >> 8),
            255};
  });
  for (const FitOptions& options : {FitOptions{FitShape::stretch}, FitOptions{FitShape::crop}}) {
    const FitPlacement placement = fit_placement(1000, 700, options);
    const LinearArea area = resample_source(noise, placement);
    const double across = placement.source_width / placement.width, down = placement.source_height / placement.height;
    for (int y = 0; y < placement.height; y += 41) {
      for (int x = 0; x < placement.width; x += 37) {
        const double left = placement.source_left + x * across, top = placement.source_top + y * down;
        double expected[3] = {};
        for (int sy = static_cast<int>(top); sy < top + down; ++sy) {
          const double height = std::min(sy + 1.0, top + down) - std::max<double>(sy, top);
          for (int sx = static_cast<int>(left); sx < left + across; ++sx) {
            const double width = std::min(sx + 1.0, left + across) - std::max<double>(sx, left);
            const uint8_t* pixel = &noise.rgba[(static_cast<size_t>(sy) * 1000 + sx) * 4];
            for (int c = 0; c < 3; ++c) expected[c] += linear_of_srgb(pixel[c] / 255.0) * width * height;
          }
        }
        for (int c = 0; c < 3; ++c) {
          const size_t at = (static_cast<size_t>(placement.top + y) * PICTURE_WIDTH + placement.left + x) * 3 + c;
          const float got = area.components[at];
          ASSERT_NEAR(got, expected[c] / (across * down), 1e-4) << x << ", " << y << ", " << c;
        }
      }
    }
  }
}

}  // namespace
