#include "console/locale_text.h"

#include "console/cp850.h"

std::string to_locale_text(std::string_view text) { return cp850_to_utf8(text); }
