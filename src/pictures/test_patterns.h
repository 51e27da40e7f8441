// The standard test patterns korandel draws itself, in the eight colours the board shows, placed for what a 4:3
// television shows of it: square cells on the screen, centred on the raster's centre (which is not the picture's),
// text in the console's own glyphs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eprom/picture.h"

/// One built-in pattern: its name on the command line, a one-line French description in code page 850, and
/// whether it shows a caption of the user's (--text).
struct TestPattern {
  std::string name;
  std::string description;
  bool takes_caption = false;
};

/// The built-in patterns, in the order they are listed.
const std::vector<TestPattern>& test_patterns();

/// The caption a pattern that takes one shows when it is given none.
inline constexpr std::string_view DEFAULT_CAPTION = "KORANDEL";

/// The most characters a caption may have: as many 8-pixel glyphs as the card's ident box holds.
int caption_capacity();

/// Why a pattern cannot be drawn.
enum class PatternRefusal {
  none,
  unknown_name,        // not one of test_patterns()
  caption_not_taken,   // a caption for a pattern that shows none
  caption_too_long,    // more than caption_capacity() characters
  caption_not_drawable // a control character (bytes 0 to 31 and 127), which has no glyph of text
};

/// What refuses `caption` (code page 850), or none.
PatternRefusal caption_refusal(std::string_view caption);

/// Draws the pattern called `name` over the whole of `picture`, with `caption` (code page 850) in its ident box
/// when it takes one (DEFAULT_CAPTION when none is given); leaves `picture` untouched when it refuses.
PatternRefusal draw_test_pattern(std::string_view name, const std::optional<std::string>& caption, Picture& picture);

/// Draws the pattern called `name` with its default caption; false, with `picture` untouched, for a name that is
/// not one of test_patterns().
bool make_test_pattern(std::string_view name, Picture& picture);

/// One grating of a pattern: vertical stripes, white then black, each half a period wide from column `left`.
/// Its frequency on the screen is the byte clock's over `period`; its label names it in French.
struct Grating {
  int period = 0;
  /// The columns and rows it fills, inclusive.
  int left = 0, right = 0, top = 0, bottom = 0;
  /// The label (code page 850), next to the grating.
  std::string label;
};

/// The gratings of pattern `name`, top to bottom and left to right; none for a pattern without gratings.
std::vector<Grating> pattern_gratings(std::string_view name);

/// The label of a grating of `period` bytes: its frequency in MHz, a comma before at most two decimals.
std::string grating_label(int period);

/// The width of a text of `characters` glyphs, and a glyph's height, in pixels.
int text_width(size_t characters);
inline constexpr int GLYPH_ROWS = 16;
