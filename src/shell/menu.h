// The main menu: the program's only loop at the top.
#pragma once

#include "console/session.h"

/// Sets the graphics screen, then shows the menu and runs the chosen function until the program ends.
[[noreturn]] void run_main_menu(Session& session);
