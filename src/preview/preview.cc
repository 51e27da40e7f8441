#include "preview/preview.h"

// Not built yet: the menu shows itself again.
void preview_picture(Session&) {}
