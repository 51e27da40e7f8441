// The command line beside the dialogue: korandel build, verify, decode, pattern and show, --help and --version.
#pragma once

#include <ostream>
#include <string>
#include <vector>

/// Exit statuses, as cmp and diff give them.
constexpr int COMMAND_DONE = 0;
constexpr int COMMAND_DIFFERENT = 1;
constexpr int COMMAND_TROUBLE = 2;

/// Runs the command that `arguments` (the program's arguments after its name, at least one) name, writing
/// reports to `output` and problems to `error` in the locale's character set; returns the exit status. Touches
/// no display, terminal or keyboard, but for show without an output file, which shows its view until it ends.
int run_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error);
