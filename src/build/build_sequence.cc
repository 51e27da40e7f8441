#include "build/build_sequence.h"

// Not built yet: the menu shows itself again.
void run_build(Session&) {}
