#include "shell/picture_intake.h"

#include "eprom/eprom.h"
#include "console/line_input.h"
#include "files/file_table.h"

IntakeResult ask_picture_file(Session& session, std::string_view prompt, int file_number, CloseScope scope,
                              std::string& name) {
  name = input_line(session, prompt, false);
  if (name.empty()) return INTAKE_RETRY;
  if (to_upper_ascii(name) == EXIT_WORD) return INTAKE_EXIT;
  // A mistyped name creates nothing: opening would create an empty file only to delete it again.
  if (!file_exists(session.files, name)) return INTAKE_RETRY;
  open_positioned(session.files, name, file_number);
  if (file_length(session.files, file_number) < PICTURE_BYTES) {
    if (scope == CLOSE_ALL_FILES) {
      close_all_files(session.files);
    } else {
      close_files(session.files, {file_number});
    }
    return INTAKE_RETRY;
  }
  return INTAKE_ACCEPTED;
}
