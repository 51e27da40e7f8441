// The picture preview: one picture drawn in eight colours inside a frame.
#pragma once

#include <string_view>

#include "console/session.h"

/// A colour component shows as lit when it is above this (the build's threshold is one higher).
constexpr int PREVIEW_THRESHOLD = 127;

/// The pen string that draws one pixel of each colour index (red bit + 2 x green bit + 4 x blue bit).
inline constexpr std::string_view PREVIEW_COLOURS[8] = {"C0L1", "C4L1", "C2L1", "C14L1",
                                                        "C1L1", "C5L1", "C3L1", "C15L1"};

/// Menu choice 2: asks for a picture, draws it, waits for a key and returns to the menu; the key stays queued.
/// A failing read ends the program.
void preview_picture(Session& session);
