// korandel show: an EPROM image as a 4:3 PAL television shows it, in a PNG file, a window or the terminal.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "eprom/tv_view.h"
#include "platform/picture_viewer.h"

/// What a key does in the interactive view: 1 and 2 choose the picture, s shows or hides the safe areas, Esc,
/// q and Ctrl+C end it.
KeyEffect apply_show_key(TvViewOptions& options, uint16_t key);

/// korandel show IMAGE [--picture 1|2] [--safe-areas] [OUT.png], `arguments` after "show": tells on `output`
/// what the television hides and lists the image's anomalies on `error`, then writes the view to OUT.png or
/// shows it until the user ends it. Returns 0, 1 when the image has anomalies, 2 on trouble.
int show_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error);
