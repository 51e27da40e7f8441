#include "preview/preview.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "eprom/eprom.h"
#include "console/cp850.h"
#include "console/line_input.h"
#include "console/pen.h"
#include "files/file_table.h"
#include "shell/picture_intake.h"

namespace {

constexpr int PICTURE_FILE = 1;

// The pen goes to the frame's top right corner, draws the frame and stops one pixel inside that corner.
constexpr std::string_view FRAME_CORNER = "BM510,150";
constexpr std::string_view FRAME = "C7L402D289R402U288L1";
// From the left end of a finished row to the right end of the next.
constexpr std::string_view NEXT_ROW = "BM+400,1";

void show_heading(Console& console) {
  static const std::string lines[] = {
      cp850("prévisualisateur d'image au format BMP 24 bits et de dimensions 400*288 pixels"),
      cp850("l'image est ramené automatiquement a 8 couleurs..."),
  };
  clear_screen(console);
  for (const std::string& line : lines) print_text(console, line, true);
}

int bit_of(uint8_t component) { return component > PREVIEW_THRESHOLD ? 1 : 0; }

// Reads the pixel area of file 1 backwards, one row of the file at a time, and draws each pixel with its colour
// string: the top row first, each row from right to left.
void draw_picture(Session& session) {
  Console& console = session.console;
  pen_draw(console, FRAME_CORNER);
  pen_draw(console, FRAME);
  int16_t column_count = 1;
  int32_t read_position = file_length(session.files, PICTURE_FILE);
  const int32_t end_position = read_position - PICTURE_BYTES;
  std::array<uint8_t, PICTURE_ROW_BYTES> row{};
  int32_t row_left = 0;  // components of `row` not yet used; the next one is row[row_left - 1]
  while (read_position != end_position) {
    ++column_count;
    if (row_left == 0) {
      read_bytes_at(session.files, PICTURE_FILE, read_position - PICTURE_ROW_BYTES + 1, std::span<uint8_t>(row));
      row_left = PICTURE_ROW_BYTES;
    }
    const int red = bit_of(row[static_cast<size_t>(row_left - 1)]);
    const int green = bit_of(row[static_cast<size_t>(row_left - 2)]);
    const int blue = bit_of(row[static_cast<size_t>(row_left - 3)]);
    row_left -= 3;
    read_position -= 3;
    const int colour_index = red + 2 * green + 4 * blue;
    pen_draw(console, PREVIEW_COLOURS[colour_index]);
    if (column_count == PICTURE_WIDTH + 1) {
      pen_draw(console, NEXT_ROW);
      column_count = 1;
    }
  }
}

}  // namespace

void preview_picture(Session& session) {
  static const std::string prompt = "entrez le nom du fichier a ouvrir (ou tapez exit):";
  std::string preview_name;
  for (;;) {
    show_heading(session.console);
    const IntakeResult result = ask_picture_file(session, prompt, PICTURE_FILE, CLOSE_ALL_FILES, preview_name);
    if (result == INTAKE_EXIT) return;
    if (result == INTAKE_ACCEPTED) break;
  }
  draw_picture(session);
  close_all_files(session.files);
  print_text(session.console, "", true);
  print_text(session.console, "appuyer sur une touche pour continuer", true);
  wait_for_key(session);
}
