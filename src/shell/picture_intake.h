// Picture file intake: the dialogue step that asks for a picture file and keeps it only when it is long enough
// to hold a picture's pixel area.
#pragma once

#include <string>
#include <string_view>

#include "console/session.h"

enum IntakeResult { INTAKE_RETRY, INTAKE_EXIT, INTAKE_ACCEPTED };

/// How a rejected file is let go: every open file, or only the one just opened.
enum CloseScope { CLOSE_ALL_FILES, CLOSE_THIS_FILE };

/// Compared with the upper-cased answer.
inline constexpr std::string_view EXIT_WORD = "EXIT";

/// Reads a file name at the cursor with `prompt` into `name`. INTAKE_EXIT for the exit word; INTAKE_RETRY for an
/// empty answer, a name that designates no file (nothing is created) or a file shorter than 345,600 bytes
/// (closed by `scope`, left on disk); INTAKE_ACCEPTED with the file open under `file_number`. Names the file
/// services refuse end the program.
IntakeResult ask_picture_file(Session& session, std::string_view prompt, int file_number, CloseScope scope,
                              std::string& name);
