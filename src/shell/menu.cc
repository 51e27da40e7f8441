/*
 * Runs the interactive main menu. Each round closes every open file, clears the screen, draws the
 * fixed menu text and reads a number. It starts the build for 1, the picture preview for 2 and the
 * program's end for 3. Any other number simply starts the next round, which redraws the menu.
 */
#include "shell/menu.h"

#include "shell/build_sequence.h"
#include "console/cp850.h"
#include "console/fatal_report.h"
#include "console/line_input.h"
#include "preview/preview.h"

namespace {

void show_menu(Console& console) {
  static const std::string lines[] = {
      "*************** KORANDEL ****************",
      cp850("2 IMAGES AU FORMAT BITMAP (24 bits non compressé) DE DIMENSION 400 * 288 PIXELS "),
      cp850("===> les images doivent se trouver dans le même repertoire !!!"),
      "",
      " 1 - pour transformer les 2 images au format BMP vers un fichier binaire",
      " 2 - pour visualiser une image au format BMP",
      " 3 - pour sortir",
      "",
  };
  for (const std::string& line : lines) print_text(console, line, true);
}

}  // namespace

void run_main_menu(Session& session) {
  set_graphics_screen(session.console);
  for (;;) {
    close_all_files(session.files);
    clear_screen(session.console);
    show_menu(session.console);
    // The answer is compared as a float, so "1.00000001" rounds to 1.0f and starts the build.
    float menu_choice = input_number(session, " votre choix ", true);
    if (menu_choice == 1) {
      run_build(session);
    } else if (menu_choice == 2) {
      preview_picture(session);
    } else if (menu_choice == 3) {
      end_program(session);
    }
  }
}
