/*
 * Reads typed answers at the console. take_key pulls keys from the type-ahead queue and waits on
 * the key source when it is empty; edit_line_key applies each key to a LineEditor, and draw_line
 * redraws the line and its cursor mark after every key, scrolling when the line wraps past the
 * scroll area. read_edited_line runs this loop from the cursor's cell until Enter. input_line and
 * input_number put a prompt before it, call show_refusal and ask again until the answer parses.
 * wait_for_key uses the press count rather than the queue.
 */
#include "console/line_input.h"

#include <algorithm>

#include "console/answers.h"
#include "console/cp850.h"
#include "console/fatal_report.h"

namespace {

// Built once on first call; show_refusal prints it after every refused answer.
const std::string& redo_message() {
  static const std::string text = cp850("Recommencer depuis le début");
  return text;
}

// Only ASCII letters and digits count, so accented bytes and punctuation both end a word for
// Ctrl+Left and Ctrl+Right.
bool is_word_character(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// The cell of line offset `offset`, counted from the line's first cell, wrapping at column 80.
void cell_of(const LineEditor& editor, size_t offset, int& row, int& column) {
  // With start_column 70 and offset 11, from_start is 80, so the cell is row start_row + 1, column
  // 1: the 'l' in the wrap test.
  size_t from_start = static_cast<size_t>(editor.start_column - 1) + offset;
  row = editor.start_row + static_cast<int>(from_start / TEXT_COLUMNS);
  column = static_cast<int>(from_start % TEXT_COLUMNS) + 1;
}

// Scrolls rows 1 to 29 until the cell of `offset` lies on the screen, as printing would.
void make_room(Console& console, LineEditor& editor, size_t offset) {
  int row = 0, column = 0;
  cell_of(editor, offset, row, column);
  // Each scroll moves the line's first cell up one row, so start_row and row fall together.
  // Scrolling stops at start_row 1, and a line starting below SCROLL_BOTTOM_ROW is never scrolled.
  // Example: a line starting at row 29, column 75 with offset 10 reaches row 30, so one scroll
  // moves its start to row 28.
  while (row > SCROLL_BOTTOM_ROW && editor.start_row <= SCROLL_BOTTOM_ROW && editor.start_row > 1) {
    scroll_rows_up(console.surface, 1, SCROLL_BOTTOM_ROW);
    --editor.start_row;
    --row;
  }
}

void type_character(Console& console, LineEditor& editor, uint8_t ch) {
  // The line grows when inserting, or when typing at its end. Overwriting inside a full
  // 255-character line still works because it does not grow.
  bool grows = editor.insert_mode || editor.position == editor.line.size();
  // The character is dropped with a beep, and the position stays put; the Tab loop relies on that
  // to stop.
  if (grows && editor.line.size() >= INPUT_LINE_MAX) {
    beep(console);
    return;
  }
  if (editor.insert_mode) {
    editor.line.insert(editor.position, 1, static_cast<char>(ch));
  } else if (editor.position < editor.line.size()) {
    editor.line[editor.position] = static_cast<char>(ch);
  } else {
    editor.line += static_cast<char>(ch);
  }
  ++editor.position;
}

// First skips the separators left of the cursor, then the word itself, landing on the word's first
// character: from the end of "one two" it stops before 't'.
void word_left(LineEditor& editor) {
  size_t p = editor.position;
  while (p > 0 && !is_word_character(editor.line[p - 1])) --p;
  while (p > 0 && is_word_character(editor.line[p - 1])) --p;
  editor.position = p;
}

// Moves to the end of the current word, then past the separators to the next word's start or the
// line's end: from 0 in "ab" it goes to 2.
void word_right(LineEditor& editor) {
  size_t p = editor.position;
  while (p < editor.line.size() && is_word_character(editor.line[p])) ++p;
  while (p < editor.line.size() && !is_word_character(editor.line[p])) ++p;
  editor.position = p;
}

bool switches_insert_off(uint16_t key) {
  switch (key) {
    case KEY_ENTER: case KEY_LEFT: case 29: case KEY_RIGHT: case 28: case KEY_HOME: case 11: case KEY_END:
    case 14: case KEY_CTRL_LEFT: case 2: case KEY_CTRL_RIGHT: case 6: case KEY_CTRL_END: case 5:
    case KEY_ESCAPE: case 21: case 3: case 10:
      return true;
    default:
      return false;
  }
}

// These keys beep without changing the line: vertical and page keys, Ctrl+Home, Shift+Tab, Ctrl+G
// (7), Ctrl+L (12), Alt with a character and modified function keys. Only keys that reach
// edit_line_key's default branch are checked.
bool is_refused_key(uint16_t key) {
  switch (key) {
    case KEY_UP: case KEY_DOWN: case KEY_PAGE_UP: case KEY_PAGE_DOWN: case KEY_CTRL_HOME: case KEY_CTRL_PAGE_UP:
    case KEY_CTRL_PAGE_DOWN: case KEY_SHIFT_TAB: case 7: case 12: case KEY_ALT_CHARACTER: case KEY_MODIFIED_FUNCTION:
      return true;
    default:
      return false;
  }
}

// The prompt goes character by character, without the fit rule of printed text.
void show_prompt(Console& console, std::string_view prompt, bool with_question_mark) {
  for (char ch : prompt) write_character(console, static_cast<uint8_t>(ch));
  // The "? " puts a blank before the answer, so " votre choix " places the answer in column 16.
  if (with_question_mark) {
    write_character(console, '?');
    write_character(console, ' ');
  }
}

// Ends the answer's line from the cell of the editing position.
void end_answer_line(Console& console, LineEditor& editor) {
  // Drawing without the mark erases the cursor bar before the line ends.
  draw_line(console, editor, false);
  int row = 0, column = 0;
  cell_of(editor, editor.position, row, column);
  // With start column 1 and 80 characters, position 80 maps to column 1 of the next row. The
  // cursor is moved back to column 81 of the filled row instead.
  if (column == 1 && editor.position > 0 && editor.position == editor.line.size()) {
    row -= 1;  // a line that fills its last row exactly leaves the cursor pending there
    column = TEXT_COLUMNS + 1;
  }
  // Clamped because draw_line can leave a wrapped line's end below the last text row.
  console.cursor_row = std::min(row, TEXT_ROWS);
  console.cursor_column = column;
  // Ends from the editing position rather than the line's end: Enter pressed at Home on a two-row
  // answer leaves the cursor on the answer's second row.
  end_line(console);
}

}  // namespace

// Insert mode is cleared before the switch, so Insert, Left, 'X' overwrites. Keys handled in the
// switch return; all other keys fall through to the refused-or-character check below.
void edit_line_key(Console& console, LineEditor& editor, uint16_t key) {
  if (switches_insert_off(key)) editor.insert_mode = false;
  std::string& line = editor.line;
  switch (key) {
    case KEY_ENTER:
      editor.finished = true;
      return;
    case KEY_BACKSPACE:
      // At position 0, Backspace deletes the first character instead of doing nothing: "ab", Home,
      // Backspace gives "b".
      if (editor.position > 0) {
        line.erase(--editor.position, 1);
      } else if (!line.empty()) {
        line.erase(0, 1);
      }
      return;
    case KEY_DELETE:
      if (editor.position < line.size()) line.erase(editor.position, 1);
      return;
    case KEY_LEFT: case 29:
      if (editor.position > 0) --editor.position;
      return;
    case KEY_RIGHT: case 28:
      if (editor.position < line.size()) {
        ++editor.position;
      } else {
        // Right at the line's end types a blank, so "a", Right, "b" gives "a b"; in a full line it
        // beeps.
        type_character(console, editor, ' ');
      }
      return;
    case KEY_HOME: case 11:
      editor.position = 0;
      return;
    case KEY_END: case 14:
      editor.position = line.size();
      return;
    case KEY_CTRL_LEFT: case 2:
      word_left(editor);
      return;
    case KEY_CTRL_RIGHT: case 6:
      word_right(editor);
      return;
    case KEY_CTRL_END: case 5:
      // The position equals the new size afterwards, so it stays valid.
      line.erase(editor.position);
      return;
    case KEY_ESCAPE: case 21:
      line.clear();
      editor.position = 0;
      return;
    // 18 is Ctrl+R, an alias of Insert.
    case KEY_INSERT: case 18:
      editor.insert_mode = !editor.insert_mode;
      return;
    case KEY_TAB:
      // Blanks are typed until the position is a multiple of 8. From position 1 that is 7 blanks;
      // from 0 it is 8, because the body runs once before the test.
      do {
        size_t before = editor.position;
        type_character(console, editor, ' ');
        if (editor.position == before) break;  // the line is full
      } while (editor.position % 8 != 0);
      return;
    case 3:
      // read_edited_line catches this to place the cursor after the text, then rethrows.
      throw BreakRequest{};
    case 10:
    case 20:  // Ctrl+T would show function-key labels; there are none to show
      return;
    default:
      break;
  }
  // Codes below 256 that reach here go in as bytes, Ctrl+A and Ctrl+Z among them (1 and 26).
  if (is_refused_key(key)) {
    beep(console);
  } else if (key < 256) {
    type_character(console, editor, static_cast<uint8_t>(key));
  }
  // F1 to F12 and keys without a character are ignored.
}

void draw_line(Console& console, LineEditor& editor, bool with_mark) {
  // Covers the previously drawn length, so a shorter line blanks what a longer one left behind.
  size_t cells = std::max(editor.line.size(), editor.drawn_length);
  // Room is made before any cell is drawn, so every cell_of below already sees the scrolled
  // start_row.
  make_room(console, editor, std::max(cells, editor.position));
  // The loop runs to cells inclusive because the mark may sit one past the last character.
  for (size_t i = 0; i <= cells; ++i) {
    int row = 0, column = 0;
    cell_of(editor, i, row, column);
    if (row > TEXT_ROWS) break;
    bool in_line = i < editor.line.size();
    bool is_mark = with_mark && i == editor.position;
    // Skips cells that hold no character now, held none before and are not the mark.
    if (!in_line && !is_mark && i >= editor.drawn_length) continue;
    draw_character(console.surface, row, column, in_line ? static_cast<uint8_t>(editor.line[i]) : ' ');
    if (is_mark) {
      // The mark flips the cell's pixels from its row CELL_HEIGHT - 2 down, or from half height in
      // insert mode: lit pixels become 0 and dark ones become 15.
      int first = editor.insert_mode ? CELL_HEIGHT / 2 : CELL_HEIGHT - 2;
      for (int y = first; y < CELL_HEIGHT; ++y) {
        for (int x = 0; x < CELL_WIDTH; ++x) {
          int px = (column - 1) * CELL_WIDTH + x, py = (row - 1) * CELL_HEIGHT + y;
          uint8_t a = pixel_at(console.surface, px, py);
          console.surface.pixels[static_cast<size_t>(py * SCREEN_WIDTH + px)] = a ? 0 : 15;
        }
      }
    }
  }
  // A mark past the line's end is on the screen too: the next drawing must blank it.
  editor.drawn_length = with_mark ? std::max(editor.line.size(), editor.position + 1) : editor.line.size();
  ++console.surface.changes;
}

// A pending break is checked before the queue, so it wins over keys already typed. The loop goes
// round after each event because an event may queue nothing, such as a lone modifier.
uint16_t take_key(Session& session) {
  Keyboard& keyboard = session.keyboard;
  for (;;) {
    if (keyboard.break_requested) {
      keyboard.break_requested = false;
      throw BreakRequest{};
    }
    if (!keyboard.key_queue.empty()) {
      uint16_t key = keyboard.key_queue.front();
      keyboard.key_queue.pop_front();
      return key;
    }
    // With no source, or one that can give no more, the input ends: HangUp when the terminal went
    // away, otherwise fatal error ERROR_INPUT_PAST_END.
    if (!keyboard.source || !keyboard.source->wait_event(keyboard)) {
      if (keyboard.hung_up) throw HangUp{};
      raise_fatal_error(ERROR_INPUT_PAST_END);
    }
  }
}

std::string read_edited_line(Session& session) {
  Console& console = session.console;
  LineEditor editor;
  // A cursor past the last column, left pending after a full row, is moved to the next row first,
  // so the line starts on a real cell.
  if (console.cursor_column > TEXT_COLUMNS) end_line(console);
  editor.start_row = console.cursor_row;
  editor.start_column = console.cursor_column;
  // Shows the mark on the empty line before the first key arrives.
  draw_line(console, editor, true);
  while (!editor.finished) {
    try {
      edit_line_key(console, editor, take_key(session));
    } catch (const BreakRequest&) {
      // The break report goes right after the text typed so far; the line is not ended.
      draw_line(console, editor, false);
      // The cursor goes to the cell after the typed text, so the break report continues on that
      // row.
      int row = 0, column = 0;
      cell_of(editor, editor.line.size(), row, column);
      console.cursor_row = std::min(row, TEXT_ROWS);
      console.cursor_column = column;
      throw;
    }
    // Once Enter has finished the line it is drawn without the mark, and the loop ends.
    draw_line(console, editor, !editor.finished);
  }
  end_answer_line(console, editor);
  return editor.line;
}

// A refused text answer, such as an unquoted "a,b", is reported with error number 0, so only the
// redo message shows before the prompt comes again.
std::string input_line(Session& session, std::string_view prompt, bool with_question_mark) {
  for (;;) {
    show_prompt(session.console, prompt, with_question_mark);
    std::string line = read_edited_line(session);
    if (auto answer = parse_text_answer(line)) return *answer;
    show_refusal(session, 0);
  }
}

// A refused number carries its own error number, which is shown above the redo message.
float input_number(Session& session, std::string_view prompt, bool with_question_mark) {
  for (;;) {
    show_prompt(session.console, prompt, with_question_mark);
    std::string line = read_edited_line(session);
    NumberAnswer answer = parse_number_answer(line);
    if (answer.accepted) return answer.value;
    show_refusal(session, answer.error_number);
  }
}

void show_refusal(Session& session, int error_number) {
  // The answer's line is already ended by read_edited_line, so this end_line leaves the empty row.
  end_line(session.console);
  if (error_number != 0) print_text(session.console, error_text(error_number), true);
  print_text(session.console, redo_message(), true);
}

// Events that arrived earlier are collected first, so they are already in presses_before and do
// not end the wait. The wait then ends on any change of the count, and it never takes a key from
// the queue.
void wait_for_key(Session& session) {
  Keyboard& keyboard = session.keyboard;
  // Keys pressed while the program was busy (a preview being drawn) were pressed before the wait.
  if (keyboard.source) keyboard.source->collect_events(keyboard);
  const uint64_t presses_before = keyboard.presses;
  // A break request is left to the next answer: only a line input acts on it.
  while (keyboard.presses == presses_before) {
    // With no keys left to come there is nothing to wait for; the next line input reports the end.
    if (!keyboard.source || !keyboard.source->wait_event(keyboard)) return;
  }
}
