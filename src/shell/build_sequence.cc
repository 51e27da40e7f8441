#include "shell/build_sequence.h"

#include <string>

#include "eprom/frame_layout.h"
#include "eprom/permutation.h"
#include "console/cp850.h"
#include "console/line_input.h"
#include "shell/picture_intake.h"

namespace {

constexpr int SECOND_PROMPT_ROW = 5;
// The second prompt is 55 characters long: its answer starts here.
constexpr int SECOND_ANSWER_COLUMN = 56;
constexpr size_t SECOND_ANSWER_BLANKS = 15;
constexpr int OUTPUT_PROMPT_ROW = 6;

void show_explanation(Console& console) {
  clear_screen(console);
  print_text(console, "les 2 images sont au format BMP 24 bits et de dimensions 400*288 pixels", true);
  print_text(console, cp850("les 2 images sont ramenées automatiquement a 8 couleurs..."), true);
  print_text(console, cp850("il est conseillé de prévisualiser les images(tapez exit)"), true);
}

}  // namespace

void run_build(Session& session) {
  BuildState state;
  run_build(session, state);
}

void run_build(Session& session, BuildState& state) {
  Console& console = session.console;
  for (;;) {
    show_explanation(console);
    IntakeResult result = ask_picture_file(session, "entrez le nom du 1er fichier a ouvrir (ou tapez exit):", 1,
                                           CLOSE_ALL_FILES, state.picture_1_name);
    if (result == INTAKE_EXIT) return;
    if (result == INTAKE_ACCEPTED) break;
  }
  for (;;) {
    // On a repeat this wipes the start of the answer that was refused.
    move_cursor(console, SECOND_PROMPT_ROW, SECOND_ANSWER_COLUMN);
    print_text(console, std::string(SECOND_ANSWER_BLANKS, ' '), true);
    move_cursor(console, SECOND_PROMPT_ROW, 1);
    IntakeResult result = ask_picture_file(session, "entrez le nom du 2eme fichier a ouvrir (ou tapez exit):", 2,
                                           CLOSE_THIS_FILE, state.picture_2_name);
    if (result == INTAKE_EXIT) return;
    if (result == INTAKE_ACCEPTED) break;
  }
  move_cursor(console, OUTPUT_PROMPT_ROW, 1);
  for (;;) {
    state.output_name = input_line(session, "nom de fichier de sortie: ", false);
    if (state.output_name.empty()) continue;
    // The image written over one of its own pictures would destroy it: that name is refused as the line input
    // refuses an answer, with the text of the open file it names, and asked again.
    if (!is_open_file(session.files, state.output_name)) break;
    show_refusal(session, ERROR_FILE_ALREADY_OPEN);
  }
  print_text(console, "", true);
  open_scratch(session.files, INTERMEDIATE_NAME, 3);
  move_cursor(console, PROGRESS_ROW, 1);
  print_text(console, "conversion ", false);
  write_intermediate_image(session, state);
  permute_address_lines(session, state);
}
