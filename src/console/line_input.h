// The line input: a prompt, the line editor, and the answer taken apart as a text or a number, asked again
// until it is accepted. Also the wait for a key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/cp850.h"  // to_upper_ascii, with which answers are compared
#include "console/session.h"

constexpr size_t INPUT_LINE_MAX = 255;

/// The line editor's state while one answer is typed.
struct LineEditor {
  std::string line;
  size_t position = 0;  // 0 = before the first character
  bool insert_mode = false;
  int start_row = 1, start_column = 1;  // the cell of the line's first character
  size_t drawn_length = 0;              // characters on the screen, so that shorter lines erase the rest
  bool finished = false;
};

/// Feeds one key to the editor (editing only; nothing is drawn). Throws BreakRequest for Ctrl+C.
void edit_line_key(Console& console, LineEditor& editor, uint16_t key);

/// Draws the editor's line and its cursor mark (a low bar; a half block in insert mode).
void draw_line(Console& console, LineEditor& editor, bool with_mark);

/// Takes the next key from the type-ahead queue, waiting for one. Throws BreakRequest when a break is
/// requested; error 62 when the redirected input has ended.
uint16_t take_key(Session& session);

/// Reads one edited line at the cursor until Enter and ends the line after it.
std::string read_edited_line(Session& session);

/// Shows `prompt` (and "? " when asked), reads a text answer; refusals are shown and asked again.
std::string input_line(Session& session, std::string_view prompt, bool with_question_mark);

/// Shows that an answer is refused, as the line input shows its own refusals: an empty row, the text of
/// `error_number` when it is not 0, then "Recommencer depuis le début"; the next prompt goes on the row below.
void show_refusal(Session& session, int error_number);

/// Shows `prompt` (and "? " when asked), reads a number answer rounded to 32 bits; refusals are shown and asked again.
float input_number(Session& session, std::string_view prompt, bool with_question_mark);

/// Waits for the next key press, Shift, Ctrl or Alt alone included; keys already queued do not end it, and the
/// key that ends it stays queued. A break request ends it as a key press does and is left to the next answer.
void wait_for_key(Session& session);
