/*
 * Builds the EPROM image one byte at a time. Each byte is taken from inter.bin, open as file 1, at
 * the offset that source_address gives, and is written to the output file, open as file 2. The
 * progress is shown after every byte. Once all bytes are written, both files are closed, inter.bin
 * is deleted, the completion text is printed and the program ends.
 */
#include "eprom/permutation.h"

#include "eprom/progress.h"
#include "console/cp850.h"
#include "console/fatal_report.h"

void permute_address_lines(Session& session, BuildState& state) {
  Files& files = session.files;
  open_scratch(files, INTERMEDIATE_NAME, 1);
  open_output(files, state.output_name, 2, 1);
  // The image is the EPROM's size even when an older, longer inter.bin left its tail behind.
  for (int32_t eprom_offset = 0; eprom_offset < IMAGE_BYTES; ++eprom_offset) {
    // Only the low byte of the word read at source_address + 1 is kept.
    const int16_t word = read_word_at(files, 1, source_address(eprom_offset) + 1);
    const char byte = static_cast<char>(static_cast<uint16_t>(word) & 0xFF);
    print_bytes(files, 2, std::string_view(&byte, 1));
    show_progress(session.console, state);
  }
  // Both files are closed before inter.bin is deleted; end_program does not return.
  close_all_files(files);
  delete_file(files, INTERMEDIATE_NAME);
  move_cursor(session.console, PROGRESS_ROW, PROGRESS_COLUMN);
  print_text(session.console, cp850("conversion terminé..."), true);
  session.closing_message = cp850("conversion terminé... ") + state.output_name;
  end_program(session);
}
