// Pass 1 on the files: the frame layout's bytes go one by one to inter.bin, with the progress after each.
#include "console/session.h"
#include "eprom/frame_layout.h"
#include "eprom/packing.h"
#include "eprom/progress.h"

void emit_frame_byte(Session& session, BuildState& state, uint8_t byte) {
  const char one_byte = static_cast<char>(byte);
  write_bytes_at(session.files, 3, state.byte_counter, std::string_view(&one_byte, 1));
  show_progress(session.console, state);
}

void write_intermediate_image(Session& session, BuildState& state) {
  Files& files = session.files;
  const FrameTarget target{
      [&](uint8_t byte) { emit_frame_byte(session, state, byte); },
      [&] {
        // Each picture is read at the same distance from its own end, whatever its header's length.
        const int32_t length_1 = file_length(files, 1);
        state.read_position = length_1;
        state.picture_2_shift = file_length(files, 2) - length_1;
      },
      [&] { pack_picture_line(files, state); },
  };
  lay_out_frame(state, target);
  close_all_files(files);
}
