// The picture preview: one picture drawn in eight colours inside a frame.
#pragma once

#include "console/session.h"

/// Menu choice 2: asks for a picture, draws it, waits for a key and returns to the menu.
void preview_picture(Session& session);
