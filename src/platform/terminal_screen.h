// The terminal the program was started from as its screen and keyboard: for machines without a window system
// and for work over SSH.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/display.h"
#include "console/keyboard.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_picture.h"
#include "platform/terminal_render.h"

class TerminalScreen : public Display, public KeySource {
 public:
  /// Shows the surface on terminal `output_fd`; keys are read from `input_fd` when `take_keys`.
  TerminalScreen(Keyboard& keyboard, int output_fd, int input_fd, bool take_keys);
  ~TerminalScreen() override;

  /// Switches to the terminal's alternate screen and raw keyboard mode; false when the output is no terminal.
  bool open(const Surface& surface) override;
  /// Puts the terminal back exactly as it was: main screen, cursor, modes.
  void close() override;
  void refresh() override;
  void beep() override;
  bool visible() const override { return opened_; }
  bool write_after_closing(int descriptor, const std::string& text) override;
  bool wait_event(Keyboard& keyboard) override;
  void collect_events(Keyboard& keyboard) override;
  void take_events() override;

  /// Shows `rgb` (`width` x `height` pixels, 3 bytes each, kept alive by the caller) instead of the surface: over
  /// the whole terminal, whatever its size, as large as fits with its shape kept. Call it before open().
  void show_picture(const std::vector<uint8_t>* rgb, int width, int height);
  /// The picture's pixels have changed: it is drawn again.
  void picture_changed() { ++picture_changes_; }

 private:
  /// Raw modes and the alternate screen, from the saved modes.
  void take_terminal();
  /// After a stop and SIGCONT: takes the terminal again when it was given back, and draws everything anew.
  void resume_if_continued();
  void draw(bool force);
  void write_out(const std::string& bytes);
  void read_input(int timeout_ms);
  /// Presses the decoded keys (when this terminal is the keyboard) and notes the terminal's answers.
  void take_decoded(bool input_paused);
  void ask_terminal_features();
  /// Reads the terminal's size (and its pixels, where it tells them) after a start or a resize; shows the
  /// request to grow when it is too small, else places the screen and paints the rest black.
  void lay_out();
  /// The cell size for sixel graphics from what the terminal told, the kernel's pixel size first.
  void choose_cell_size();

  Keyboard& keyboard_;
  int output_fd_, input_fd_;
  bool take_keys_;
  bool opened_ = false;
  bool input_ended_ = false;
  const Surface* surface_ = nullptr;
  TerminalCanvas canvas_;
  TerminalKeyDecoder decoder_;
  termios saved_output_{}, saved_input_{};
  bool saved_output_ok_ = false, saved_input_ok_ = false;
  bool too_small_shown_ = false;
  bool features_answered_ = false;
  bool sixel_offered_ = false;
  bool redraw_all_ = false;  // a new cell size: every cell is drawn again
  size_t cooked_bytes_ = 0;  // keys typed before the raw mode, still to be read: their line feeds are Enter
  int colour_registers_ = 16;  // sixel colours at once, as the terminal told (a VT340's 16 until it does)
  const std::vector<uint8_t>* picture_ = nullptr;
  int picture_width_ = 0, picture_height_ = 0;
  uint64_t picture_changes_ = 0, drawn_picture_changes_ = UINT64_MAX;
  int columns_ = TEXT_COLUMNS, rows_ = TEXT_ROWS;
  // Cell sizes in pixels, from the kernel's window size, the text area's size (CSI 14 t) and the cell size
  // (CSI 16 t); 0 while unknown.
  int kernel_cell_width_ = 0, kernel_cell_height_ = 0;
  int area_cell_width_ = 0, area_cell_height_ = 0;
  int reported_cell_width_ = 0, reported_cell_height_ = 0;
  uint64_t drawn_changes_ = UINT64_MAX;
  int64_t last_frame_ms_ = 0;
};

/// True when `fd` is a terminal.
bool is_terminal(int fd);

/// Where a terminal screen is drawn and its keys read (-1: nowhere).
struct TerminalEnds {
  int output_fd = -1;
  int keys_fd = -1;
};

/// Standard output when it is a terminal, with the keys of standard input, or of the controlling terminal when
/// standard input is no terminal; no keys when `keys_redirected`. When standard output is redirected (a log)
/// but the keys come from a terminal, the controlling terminal for both. Descriptors it opens stay open.
TerminalEnds find_terminal(bool keys_redirected);
