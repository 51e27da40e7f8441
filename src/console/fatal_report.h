// The ends of the program: the normal end, the fatal error report and the break report.
#pragma once

#include <functional>
#include <string>

#include "console/program_end.h"
#include "console/session.h"

/// The French text of an error number, or "Erreur non imprimable" for a number without one (code page 850).
const std::string& error_text(int error_number);

/// Closes every file, returns the display to its start-up mode and ends the program with status 0 (130 when the
/// window was closed meanwhile: the user asked to stop).
[[noreturn]] void end_program(Session& session);

/// Shows the report of error `error_number` at `place`, closes every file, asks for a key on an interactive
/// console, restores the start-up display and ends the program with the error number as its status.
[[noreturn]] void report_fatal_error(Session& session, int error_number, ErrorPlace place);

/// Shows "*Rupture*" at the cursor and ends the program as report_fatal_error does, with status 130.
[[noreturn]] void report_break(Session& session);

/// Closes every file, restores the start-up display and ends the program with the hang-up status, reporting
/// nothing: the terminal that would show a report is gone.
[[noreturn]] void end_after_hang_up(Session& session);

/// Runs `body` until the program ends, turning a raised error or break into its report; returns the status
/// the process exits with.
int run_until_end(Session& session, const std::function<void(Session&)>& body);
