// The console's character set: one 8 x 16 bitmap per code page 850 byte, generated from a console font at build time.
#pragma once

#include <cstdint>

/// Row r (0 = top) of the glyph of byte b; bit 7 is the left-most pixel.
extern const uint8_t GLYPH_TABLE[256][16];
