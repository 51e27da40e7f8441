// The EPROM image build: the dialogue for two pictures and the output name, then both passes.
#pragma once

#include "console/session.h"

/// Menu choice 1. Returns only when the user types the exit word at a picture prompt; otherwise the program
/// ends once the EPROM image is written.
void run_build(Session& session);
