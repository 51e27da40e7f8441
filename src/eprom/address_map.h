// The address-line map: the EPROM's 19 address lines wired to other bits of the frame's offsets. The dialogue's
// pass 2 and the commands both go through source_address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "eprom/eprom.h"

/// The inter.bin offset bits that the EPROM offset bits in `eprom_bits` stand for, moved one by one by
/// ADDRESS_LINE_MAP.
constexpr int32_t move_address_bits(int32_t eprom_bits) {
  int32_t source = 0;
  for (int k = 0; k < ADDRESS_BITS; ++k) {
    if ((eprom_bits >> k) & 1) source |= int32_t{1} << ADDRESS_LINE_MAP[static_cast<size_t>(k)];
  }
  return source;
}

/// The bit moves of the low 9 and the high 10 address bits, worked out once: s(o) is one entry of each.
constexpr int ADDRESS_LOW_BITS = 9;
constexpr auto ADDRESS_LOW_MOVES = [] {
  std::array<int32_t, 1 << ADDRESS_LOW_BITS> moves{};
  for (int32_t i = 0; i < static_cast<int32_t>(moves.size()); ++i) moves[static_cast<size_t>(i)] = move_address_bits(i);
  return moves;
}();
constexpr auto ADDRESS_HIGH_MOVES = [] {
  std::array<int32_t, 1 << (ADDRESS_BITS - ADDRESS_LOW_BITS)> moves{};
  for (int32_t i = 0; i < static_cast<int32_t>(moves.size()); ++i) {
    moves[static_cast<size_t>(i)] = move_address_bits(i << ADDRESS_LOW_BITS);
  }
  return moves;
}();

/// s(o): the inter.bin offset whose byte goes to EPROM offset `eprom_offset` (taken modulo IMAGE_BYTES).
constexpr int32_t source_address(int32_t eprom_offset) {
  const auto bits = static_cast<uint32_t>(eprom_offset);
  return ADDRESS_LOW_MOVES[bits & ((1u << ADDRESS_LOW_BITS) - 1)] |
         ADDRESS_HIGH_MOVES[(bits >> ADDRESS_LOW_BITS) & ((1u << (ADDRESS_BITS - ADDRESS_LOW_BITS)) - 1)];
}

/// How many of the lowest address lines keep their place: runs of that many bytes keep their order through the map.
constexpr int ADDRESS_KEPT_LOW_BITS = [] {
  int kept = 0;
  while (kept < ADDRESS_BITS && ADDRESS_LINE_MAP[static_cast<size_t>(kept)] == kept) ++kept;
  return kept;
}();
