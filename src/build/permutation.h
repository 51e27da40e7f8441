// Pass 2: the EPROM image, whose byte at offset o is the inter.bin byte at offset s(o), o's 19 address bits
// moved by ADDRESS_LINE_MAP.
#pragma once

#include <cstdint>

#include "build/build_state.h"
#include "console/session.h"

/// s(o): the inter.bin offset whose byte goes to EPROM offset `eprom_offset` (0 to IMAGE_BYTES - 1).
constexpr int32_t source_address(int32_t eprom_offset) {
  int32_t source = 0;
  for (int k = 0; k < ADDRESS_BITS; ++k) {
    if ((eprom_offset >> k) & 1) source |= int32_t{1} << ADDRESS_LINE_MAP[static_cast<size_t>(k)];
  }
  return source;
}

/// Writes the EPROM image under output_name from inter.bin (exactly IMAGE_BYTES bytes, whatever inter.bin's
/// length), showing the progress after each byte, deletes inter.bin, prints the completion text on row 7 and
/// ends the program. A file error (error 55 for an output name that is inter.bin) ends it with the report.
[[noreturn]] void permute_address_lines(Session& session, BuildState& state);
