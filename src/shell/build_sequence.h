// The EPROM image build: the dialogue for two pictures and the output name, then both passes.
#pragma once

#include "eprom/build_state.h"
#include "console/session.h"

/// Menu choice 1. Returns only when the user types the exit word at a picture prompt; otherwise the program
/// ends once the EPROM image is written.
void run_build(Session& session);

/// run_build with the caller's state, for a test that wants to look at it afterwards.
void run_build(Session& session, BuildState& state);
