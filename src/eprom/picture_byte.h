// The picture byte: one pixel of each picture, three colour bits each, under the two constant kind bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "eprom/eprom.h"

/// The kind bits (7 and 6) that every picture byte carries.
constexpr uint8_t PICTURE_KIND_BITS = 0xC0;

enum Colour { RED, GREEN, BLUE };

/// What one colour bit of a picture byte carries: a colour of picture 1 or 2.
struct ColourBit {
  int picture;
  Colour colour;
};

/// The six colour bits of a picture byte, bit 5 first: picture 1 red, green, blue in bits 5, 3, 1 and
/// picture 2 red, blue, green in bits 4, 2, 0.
constexpr std::array<ColourBit, 6> PICTURE_BYTE_BITS = {
    {{1, RED}, {2, RED}, {1, GREEN}, {2, BLUE}, {1, BLUE}, {2, GREEN}}};

/// The mask of the bit that carries `colour` of `picture` (1 or 2).
constexpr uint8_t colour_bit_mask(int picture, Colour colour) {
  for (size_t k = 0; k < PICTURE_BYTE_BITS.size(); ++k) {
    if (PICTURE_BYTE_BITS[k].picture == picture && PICTURE_BYTE_BITS[k].colour == colour) {
      return static_cast<uint8_t>(1u << (5 - k));
    }
  }
  return 0;
}

/// The masks of the six colour bits, by picture (0 for picture 1) and colour.
constexpr std::array<std::array<uint8_t, 3>, 2> COLOUR_BIT_MASKS = {{
    {colour_bit_mask(1, RED), colour_bit_mask(1, GREEN), colour_bit_mask(1, BLUE)},
    {colour_bit_mask(2, RED), colour_bit_mask(2, GREEN), colour_bit_mask(2, BLUE)},
}};

/// 1 when a colour component is strictly above BUILD_THRESHOLD (129 to 255), else 0.
constexpr int component_bit(uint8_t component) { return component > BUILD_THRESHOLD ? 1 : 0; }

/// The picture byte of six component bits (each 0 or 1; the digit names the picture): 192 + 32 r1 + 16 r2
/// + 8 g1 + 4 b2 + 2 b1 + g2.
constexpr uint8_t pack_pixel_byte(int r1, int g1, int b1, int r2, int g2, int b2) {
  return static_cast<uint8_t>(PICTURE_KIND_BITS + r1 * COLOUR_BIT_MASKS[0][RED] + g1 * COLOUR_BIT_MASKS[0][GREEN] +
                              b1 * COLOUR_BIT_MASKS[0][BLUE] + r2 * COLOUR_BIT_MASKS[1][RED] +
                              g2 * COLOUR_BIT_MASKS[1][GREEN] + b2 * COLOUR_BIT_MASKS[1][BLUE]);
}

/// The picture byte of two pixels given by their colour components (picture 1's first).
constexpr uint8_t pack_components(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
  return pack_pixel_byte(component_bit(r1), component_bit(g1), component_bit(b1), component_bit(r2),
                         component_bit(g2), component_bit(b2));
}

static_assert(pack_pixel_byte(1, 0, 0, 0, 0, 0) == 224 && pack_pixel_byte(0, 0, 0, 1, 0, 0) == 208);
static_assert(pack_pixel_byte(0, 1, 0, 0, 0, 1) == 204 && pack_pixel_byte(0, 0, 1, 0, 1, 0) == 195);
