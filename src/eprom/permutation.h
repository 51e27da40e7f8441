// Pass 2: the EPROM image, whose byte at offset o is the inter.bin byte at offset s(o), o's 19 address bits
// moved by ADDRESS_LINE_MAP.
#pragma once

#include "eprom/address_map.h"
#include "eprom/build_state.h"
#include "console/session.h"

/// Writes the EPROM image under output_name from inter.bin (exactly IMAGE_BYTES bytes, whatever inter.bin's
/// length), showing the progress after each byte, deletes inter.bin, prints the completion text on row 7 and
/// ends the program. A file error (error 55 for an output name that is inter.bin) ends it with the report.
[[noreturn]] void permute_address_lines(Session& session, BuildState& state);
