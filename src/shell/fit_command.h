// korandel fit and korandel build --fit: pictures of any size and format, fitted onto the board.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// Whether `arguments` (the program's arguments after its name, at least one) ask for fit or build --fit.
bool is_fit_command(const std::vector<std::string>& arguments);

/// Runs fit or build --fit as run_command runs the other commands: reports on `output`, problems on `error` (one
/// line naming the file), in the locale's character set; returns the exit status.
int run_fit_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error);
