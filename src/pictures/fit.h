// Any picture onto the board: placed as the TV will show it, resampled in linear light, and reduced to the
// eight colours the board shows, each component lit or dark.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "eprom/picture.h"
#include "eprom/tv_view.h"
#include "pictures/picture_files.h"

/// How wide a board pixel is for its height on a 4:3 TV, as the TV view works it out from the line timing.
constexpr double PIXEL_ASPECT = static_cast<double>(TV_PIXEL_WIDTH) / TV_PIXEL_HEIGHT;

/// The rows of a picture that the frame carries: its last row never reaches the TV, and stays black.
constexpr int SHOWN_ROWS = PICTURE_HEIGHT - 1;

/// How a source takes the shown area: whole with black bars, cropped to fill it, or stretched to fill it.
enum class FitShape { whole, crop, stretch };

/// How each pixel becomes one of the eight colours: error diffusion by Floyd and Steinberg's, Sierra's or
/// Atkinson's weights, a blue-noise threshold matrix, or the build's threshold.
enum class Dither { diffusion, sierra, atkinson, ordered, none };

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

/// Every way of dithering by its name (`--dither NAME`), the default first.
inline constexpr FitChoice<Dither> DITHER_NAMES[] = {
    {Dither::diffusion, "diffusion", "diffusion d'erreur (Floyd-Steinberg)"},
    {Dither::sierra, "sierra", "diffusion d'erreur (Sierra), moins de vers"},
    {Dither::atkinson, "atkinson", "diffusion d'erreur (Atkinson), plus contrastée"},
    {Dither::ordered, "ordered", "matrice de seuils en bruit bleu 32 × 32"},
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

/// `source` composed over black and resampled into its placement, in linear light; black outside it. A source
/// that is already the board's size (400 x 288 or 400 x SHOWN_ROWS) is taken pixel for pixel, whatever the
/// placement.
LinearArea resample_source(const SourcePixels& source, const FitPlacement& placement);

/// By how much a `width` x `height` source may be made smaller before it is fitted under `options` and still be
/// at least as large as the area it fills (1 when it is no larger): what a reader that can decode a picture at
/// a fraction of its size (JPEG) may use.
double source_reduction(int width, int height, const FitOptions& options);

/// The picture whose components, each 0 or 255, light what `area` shows, chosen by `dither`; the last row black.
Picture dither_area(const LinearArea& area, Dither dither);

/// The threshold past which error diffusion (Floyd-Steinberg's and Sierra's weights) lights the pixel at (x, y),
/// between 0 and 1: blue noise, so that dark areas light their first pixels at once and flat ones light no rows
/// of dots together. A pixel takes the nearest of the eight colours to its light with the error carried to it,
/// each component counted lit past this threshold; a neutral grey thus lights white where its light passes it.
float diffusion_threshold(int x, int y);

/// Rows that error diffusion dithers before the first one and throws away, so that the first rows start with the
/// errors that rows like theirs leave, as every row below does: without them a flat field's top rows miss or
/// exceed their light. They are the area's first rows, dithered in the same serpentine order.
constexpr int WARM_UP_ROWS = 16;

/// fit_placement, resample_source and dither_area: `source` as the board should carry it.
Picture fit_picture(const SourcePixels& source, const FitOptions& options);
