// The frame as a 4:3 PAL television shows it: the line and field timing of the 625-line standard place every
// byte of every frame line on a 768 x 576 picture of square pixels (the visible 52 us of 576 visible lines,
// the two fields interlaced). No screen here: the commands write the view or hand it to a front end.
#pragma once

#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "eprom/image.h"

// Timing of the 625-line, 50-field standard, in nanoseconds and line numbers. Line timing (ITU-R BT.470,
// BT.1700): a line lasts 64 us from the leading edge of its sync; the sync (4.7 us) and the back porch (5.8 us)
// put the active line's start 10.5 us after it, and the front porch (1.5 us) its end at 62.5 us: 52 us. Field
// timing (BT.470; BT.601 and BT.656 for the 576 active lines): field 1 holds lines 1 to 312 and the first half of
// 313, field 2 the rest; the active lines are 23 to 310 and 336 to 623.

/// One line, sync to sync.
constexpr int64_t LINE_NANOSECONDS = 64000;
/// The visible part of a line, from the start of its sync.
constexpr int64_t VISIBLE_LINE_START_NANOSECONDS = 10500;
constexpr int64_t VISIBLE_LINE_END_NANOSECONDS = 62500;
/// The board sends one byte of a line every this many nanoseconds, from the start of its sync (8 MHz).
constexpr int64_t BYTE_NANOSECONDS = 125;
/// The last frame line of field 1; the lines after it make field 2.
constexpr int32_t FIELD_1_LAST_LINE = 312;
/// The visible lines of each field.
constexpr int32_t FIELD_1_FIRST_VISIBLE_LINE = 23;
constexpr int32_t FIELD_1_LAST_VISIBLE_LINE = 310;
constexpr int32_t FIELD_2_FIRST_VISIBLE_LINE = 336;
constexpr int32_t FIELD_2_LAST_VISIBLE_LINE = 623;

/// The view: square pixels on a 4:3 screen of 576 visible lines.
constexpr int TV_VIEW_HEIGHT = 2 * (FIELD_1_LAST_VISIBLE_LINE - FIELD_1_FIRST_VISIBLE_LINE + 1);
constexpr int TV_VIEW_WIDTH = TV_VIEW_HEIGHT * 4 / 3;
/// Bytes of one view: 3 per pixel (red, green, blue), row by row from the top.
constexpr int TV_VIEW_BYTES = TV_VIEW_WIDTH * TV_VIEW_HEIGHT * 3;

static_assert(TV_VIEW_HEIGHT == 576 && TV_VIEW_WIDTH == 768);
static_assert(LINE_BYTES * BYTE_NANOSECONDS == LINE_NANOSECONDS, "a frame line lasts one television line");
static_assert(FIELD_2_LAST_VISIBLE_LINE - FIELD_2_FIRST_VISIBLE_LINE ==
              FIELD_1_LAST_VISIBLE_LINE - FIELD_1_FIRST_VISIBLE_LINE);

/// The view row on which frame line `line` (1 to FRAME_LINES) is shown: field 1 on the even rows, field 2 on
/// the odd ones; -1 for a line the television does not show.
int tv_view_row(int32_t line);

/// How one view column is made from the bytes of a line: the bytes that cover it and how much of it each covers.
/// The weights are in units of TV_COLUMN_WEIGHT_TOTAL for the whole column.
struct TvColumnSource {
  int32_t first_byte = 0;
  int32_t weights[2] = {0, 0};
};

/// The sum of a column's weights.
constexpr int64_t TV_COLUMN_WEIGHT_TOTAL = VISIBLE_LINE_END_NANOSECONDS - VISIBLE_LINE_START_NANOSECONDS;

/// Where every view column takes its colour: the bytes' times (BYTE_NANOSECONDS each from the line's start)
/// over the visible line's, shared in proportion to overlap.
const std::array<TvColumnSource, TV_VIEW_WIDTH>& tv_column_sources();

/// The columns of the view (fractional, from 0 at the visible line's left edge) between which byte `byte` of a
/// line is shown; outside 0 to TV_VIEW_WIDTH when the byte is not visible.
double tv_byte_left_edge(int32_t byte);

/// What of the pictures the television does not show, from the frame layout.
struct TvHiddenParts {
  /// Picture rows each block carries on lines the television does not show.
  int hidden_rows[2] = {0, 0};
  /// Picture columns not wholly within the visible line.
  int hidden_columns = 0;
};

/// The hidden rows and columns of the frame layout.
TvHiddenParts tv_hidden_parts();

/// A picture pixel's shape on the screen: a byte's time (of the visible line's, on TV_VIEW_WIDTH columns) across,
/// one line of each field (two view rows) down. TV_PIXEL_WIDTH / TV_PIXEL_HEIGHT is its width over its height in
/// lowest terms: a cell TV_PIXEL_HEIGHT columns wide and TV_PIXEL_WIDTH rows high is square on the screen.
constexpr int64_t TV_PIXEL_WIDTH_UNITS = BYTE_NANOSECONDS * TV_VIEW_WIDTH;
constexpr int64_t TV_PIXEL_HEIGHT_UNITS = 2 * (VISIBLE_LINE_END_NANOSECONDS - VISIBLE_LINE_START_NANOSECONDS);
constexpr int TV_PIXEL_WIDTH =
    static_cast<int>(TV_PIXEL_WIDTH_UNITS / std::gcd(TV_PIXEL_WIDTH_UNITS, TV_PIXEL_HEIGHT_UNITS));
constexpr int TV_PIXEL_HEIGHT =
    static_cast<int>(TV_PIXEL_HEIGHT_UNITS / std::gcd(TV_PIXEL_WIDTH_UNITS, TV_PIXEL_HEIGHT_UNITS));

/// Where the pictures sit in the visible raster, in picture coordinates: column c spans c to c + 1 and row r
/// spans r to r + 1, a row being shown on two adjacent view rows, one of each field.
struct TvRaster {
  /// The visible raster's edges, in picture columns and rows: the picture itself is 0 to PICTURE_WIDTH across.
  double left = 0, right = 0, top = 0, bottom = 0;
  /// The visible raster's centre: the middle of the screen.
  double centre_column = 0, centre_row = 0;
  /// The first and last picture columns wholly within the visible line.
  int first_column = 0, last_column = 0;
  /// Each block's first and last rows on lines that the television shows.
  int first_row[2] = {0, 0}, last_row[2] = {0, 0};
};

/// The raster of the frame layout, worked out from the line and field timing.
const TvRaster& tv_raster();

/// The view's x (fractional, from 0 at the visible line's left edge) of picture column edge `column`.
double tv_view_x_of_column(double column);

/// The view's y (fractional, from 0 at the top of the visible raster) of picture row edge `row`.
double tv_view_y_of_row(double row);

/// What the view shows on top of the frame.
struct TvViewOptions {
  /// Which picture's three bits give the colours: 1 or 2.
  int picture = 1;
  /// The action-safe and title-safe rectangles as dotted grey lines.
  bool safe_areas = false;
};

/// The action-safe and title-safe margins of a 4:3 screen (SMPTE RP 218), as parts of the visible raster's width
/// and height from each edge.
constexpr double ACTION_SAFE_MARGIN = 0.05;
constexpr double TITLE_SAFE_MARGIN = 0.10;
/// The grey of the safe areas' lines.
constexpr uint8_t SAFE_AREA_GREY = 160;

/// Draws the view of `frame` (an unmapped frame, as inter.bin holds it) into `rgb` (TV_VIEW_BYTES bytes): a
/// byte whose bits 7 and 6 are 11 shows the colour of its three bits of the chosen picture, any other byte black.
/// A column that two bytes share gets their light mixed in proportion, in linear light, encoded as sRGB.
void draw_tv_view(ConstImageSpan frame, const TvViewOptions& options, std::span<uint8_t, TV_VIEW_BYTES> rgb);

/// The view of an EPROM image: its address lines undone, then drawn.
std::vector<uint8_t> tv_view_of_image(ConstImageSpan image, const TvViewOptions& options);
