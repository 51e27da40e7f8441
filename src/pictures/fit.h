// Any picture onto the board: placed as the TV will show it, resampled in linear light, and reduced to the
// eight colours the board shows, each component lit or dark.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "eprom/picture.h"
#include "pictures/picture_files.h"

/// How wide a board pixel is for its height on a 4:3 TV. The board sends a byte every 125 ns (512 bytes in a
/// 64 µs line), so a line's 400 picture bytes last 50 µs of the 52 µs that span the screen's width of 4; a field
/// shows 287 of its lines over the screen's height of 3. A pixel is thus 4 x 0.125 / 52 wide and 3 / 287 tall.
constexpr double PIXEL_ASPECT = (4.0 * 0.125 / 52.0) / (3.0 / 287.0);

/// The rows of a picture that the frame carries: its last row never reaches the TV, and stays black.
constexpr int SHOWN_ROWS = PICTURE_HEIGHT - 1;

/// How a source takes the shown area: whole with black bars, cropped to fill it, or stretched to fill it.
enum class FitShape { whole, crop, stretch };

/// How each component becomes lit or dark: error diffusion, an 8 x 8 Bayer matrix, or the build's threshold.
enum class Dither { diffusion, ordered, none };

/// A choice as the command line and the page offer it: its value, its name on the command line and what it does,
/// in French (written readably).
template <typename Value>
struct FitChoice {
  Value value;
  std::string_view name;
  std::string_view description;
};

/// The shapes by their options (none for the default), the default first.
inline constexpr FitChoice<FitShape> FIT_SHAPES[] = {
    {FitShape::whole, "", "entière, bandes noires autour"},
    {FitShape::crop, "--crop", "recadrée pour remplir l'écran"},
    {FitShape::stretch, "--stretch", "étirée pour remplir l'écran"},
};

/// The dithers by their names (`--dither NAME`), the default first.
inline constexpr FitChoice<Dither> DITHERS[] = {
    {Dither::diffusion, "diffusion", "diffusion d'erreur (Floyd-Steinberg)"},
    {Dither::ordered, "ordered", "matrice de Bayer 8 × 8"},
    {Dither::none, "none", "seuil de la construction, sans tramage"},
};

/// The choices of `korandel fit`.
struct FitOptions {
  FitShape shape = FitShape::whole;
  Dither dither = Dither::diffusion;
  bool square_pixels = false;  // fits as if the TV showed the board's pixels square
};

/// Which part of a source is taken (in source pixels, possibly fractional) and the rectangle of the picture (in
/// whole pixels, within the 400 x SHOWN_ROWS area) that it fills.
struct FitPlacement {
  double source_left = 0, source_top = 0, source_width = 0, source_height = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

/// Where a `width` x `height` source (both at least 1) goes under `options`.
FitPlacement fit_placement(int width, int height, const FitOptions& options);

/// The shown area in linear light: PICTURE_WIDTH x SHOWN_ROWS pixels of red, green and blue, 0 to 1 each.
struct LinearArea {
  std::vector<float> components = std::vector<float>(PICTURE_WIDTH * SHOWN_ROWS * 3);
};

/// `source` composed over black and resampled into its placement, in linear light; black outside it.
LinearArea resample_source(const SourcePixels& source, const FitPlacement& placement);

/// The picture whose components, each 0 or 255, light what `area` shows, chosen by `dither`; the last row black.
Picture dither_area(const LinearArea& area, Dither dither);

/// fit_placement, resample_source and dither_area: `source` as the board should carry it.
Picture fit_picture(const SourcePixels& source, const FitOptions& options);
