/*
 * Drives the line input through a TestSession whose t.keys script supplies the key events. Each
 * test queues keys, usually ending with Enter, then checks the returned answer, the screen rows,
 * the cursor cell or the beep count. Refusal tests follow the rows an answer takes: prompt row,
 * empty row, optional error text, redo message, then the next prompt.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace {

// Types `keys` into a fresh line and returns what the editor ends up with.
std::string edited(TestSession& t, std::initializer_list<uint16_t> keys) {
  // Enter is appended so read_edited_line finishes.
  for (uint16_t k : keys) t.keys.key(k);
  t.keys.key(KEY_ENTER);
  return read_edited_line(*t);
}


// One table row: a name for the failure message, the keys typed before Enter and the expected
// line.
struct EditCase {
  const char* name;
  std::vector<uint16_t> keys;
  const char* line;
};

TEST(LineEditor, EditingKeys) {
  const EditCase cases[] = {
      {"typing", {'a', 'b', 'c'}, "abc"},
      {"overwrite at left", {'a', 'b', 'c', KEY_LEFT, KEY_LEFT, 'X'}, "aXc"},
      {"insert mode", {'a', 'b', 'c', KEY_LEFT, KEY_LEFT, KEY_INSERT, 'X', 'Y'}, "aXYbc"},
      {"ctrl+r insert", {'a', 'c', KEY_LEFT, ctrl('R'), 'b'}, "abc"},
      {"left switches insert off", {'a', 'b', 'c', KEY_INSERT, KEY_LEFT, 'X'}, "abX"},
      {"backspace", {'a', 'b', 'c', KEY_BACKSPACE}, "ab"},
      {"backspace at 0 deletes first", {'a', 'b', KEY_HOME, KEY_BACKSPACE}, "b"},
      {"ctrl+h", {'a', 'b', ctrl('H')}, "a"},
      {"delete", {'a', 'b', 'c', KEY_HOME, KEY_DELETE}, "bc"},
      {"delete at end does nothing", {'a', 'b', KEY_DELETE}, "ab"},
      {"right at end types a blank", {'a', KEY_RIGHT, 'b'}, "a b"},
      {"ctrl+\\ is right", {'a', 'b', KEY_HOME, 28, 'X'}, "aX"},
      {"ctrl+] is left", {'a', 'b', 29, 'X'}, "aX"},
      {"home and end", {'a', 'b', KEY_HOME, 'X', KEY_END, 'Y'}, "XbY"},
      {"ctrl+k and ctrl+n", {'a', 'b', ctrl('K'), 'X', ctrl('N'), 'Y'}, "XbY"},
      {"ctrl+end deletes to end", {'a', 'b', 'c', KEY_LEFT, KEY_LEFT, KEY_CTRL_END}, "a"},
      {"ctrl+e", {'a', 'b', 'c', KEY_HOME, ctrl('E')}, ""},
      // Esc and Ctrl+U: EditingKeys.EscAndItsAliasCtrlUEraseTheLineAndSwitchInsertOff.
      {"tab to multiple of 8", {'a', KEY_TAB, 'b'}, "a       b"},
      {"ctrl+i is tab", {ctrl('I'), 'b'}, "        b"},
      {"word left", {'o', 'n', 'e', ' ', 't', 'w', 'o', KEY_CTRL_LEFT, 'T'}, "one Two"},
      {"ctrl+b word left twice", {'o', 'n', 'e', ' ', 't', 'w', 'o', ctrl('B'), ctrl('B'), 'O'}, "One two"},
      {"word right", {'o', 'n', 'e', ' ', 't', 'w', 'o', KEY_HOME, KEY_CTRL_RIGHT, 'T'}, "one Two"},
      {"ctrl+f at last word goes to end", {'a', 'b', KEY_HOME, ctrl('F'), 'c'}, "abc"},
      {"ctrl+j switches insert off", {'a', 'b', KEY_HOME, KEY_INSERT, 10, 'X'}, "Xb"},
      {"refused keys change nothing", {'a', KEY_UP, KEY_DOWN, KEY_PAGE_UP, ctrl('G'), ctrl('L'), KEY_ALT_CHARACTER}, "a"},
      {"function keys ignored", {'a', KEY_F1, KEY_F12, KEY_NO_CHARACTER}, "a"},
      {"other ctrl letters go in", {ctrl('A'), ctrl('Z')}, "\x01\x1a"},
      {"accented letters go in", {0x82, 0x8A}, "\x82\x8a"},
  };
  // Each case gets a fresh session, so insert mode and screen contents do not carry over.
  for (const auto& c : cases) {
    TestSession t;
    for (uint16_t k : c.keys) t.keys.key(k);
    t.keys.key(KEY_ENTER);
    EXPECT_EQ(read_edited_line(*t), c.line) << c.name;
  }
}

TEST(LineEditor, RefusedKeysBeep) {
  TestSession t;
  // KEY_UP and Ctrl+G are refused and beep; F1 is ignored silently, hence 2 beeps.
  EXPECT_EQ(edited(t, {KEY_UP, ctrl('G'), KEY_F1}), "");
  EXPECT_EQ(t->console.beeps, 2u);
}

TEST(LineEditor, LineHoldsAtMost255CharactersAndBeepsBeyond) {
  TestSession t;
  std::string long_text(260, 'q');
  t.keys.type(long_text).key(KEY_ENTER);
  EXPECT_EQ(read_edited_line(*t), std::string(255, 'q'));
  // 260 keys give 255 kept characters and one beep for each of the 5 dropped keys.
  EXPECT_EQ(t->console.beeps, 5u);
  // Overwriting inside a full line is still allowed.
  TestSession u;
  // Insert mode is off, so 'Z' at Home overwrites and the full line does not grow.
  u.keys.type(std::string(255, 'q')).key(KEY_HOME).key('Z').key(KEY_ENTER);
  EXPECT_EQ(read_edited_line(*u), "Z" + std::string(254, 'q'));
}

TEST(LineEditor, LineIsDrawnAndWrapsFromThePromptEnd) {
  TestSession t;
  move_cursor(t->console, 5, 70);
  t.keys.type("abcdefghijklmno\n");
  EXPECT_EQ(read_edited_line(*t), "abcdefghijklmno");
  // The answer starts at column 70, so 11 characters fill columns 70 to 80 and "lmno" wraps to row
  // 6.
  EXPECT_EQ(t.row(5).substr(69), "abcdefghijk");  // columns 70 to 80
  EXPECT_EQ(t.trimmed_row(6), "lmno");
  // Ending the line from row 6 puts the cursor at row 7, column 1.
  EXPECT_EQ(t->console.cursor_row, 7);
  EXPECT_EQ(t->console.cursor_column, 1);
}

TEST(LineEditor, EnterOnTheFirstRowOfATwoRowAnswerEndsThatRow) {
  TestSession t;
  move_cursor(t->console, 5, 70);
  t.keys.type("abcdefghijklmno").key(KEY_HOME).key(KEY_ENTER);
  read_edited_line(*t);
  // Position 0 after Home lies on row 5, so ending the line moves only to row 6.
  EXPECT_EQ(t->console.cursor_row, 6);  // the next output writes over the answer's second row
}

TEST(LineEditor, CursorMarkIsGoneOnceTheLineEnds) {
  TestSession t;
  t.keys.type("ab\n");
  read_edited_line(*t);
  // The third cell of row 1 is where the mark sat after "ab"; every pixel must be dark after
  // Enter.
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    for (int x = 2 * CELL_WIDTH; x < 3 * CELL_WIDTH; ++x) ASSERT_EQ(pixel_at(t->console.surface, x, y), 0) << x << "," << y;
  }
}

TEST(LineEditor, ShorterLineErasesWhatWasDrawnBefore) {
  TestSession t;
  // Esc empties "abcdef", but the drawn length remembered from before makes drawing "xy" blank the
  // rest.
  t.keys.type("abcdef").key(KEY_ESCAPE).type("xy\n");
  read_edited_line(*t);
  EXPECT_EQ(t.trimmed_row(1), "xy");
}

TEST(LineEditor, AnswerAtTheBottomScrollsLikePrintedText) {
  TestSession t;
  move_cursor(t->console, 29, 75);
  print_text(t->console, "", false);
  t.keys.type("0123456789\n");
  read_edited_line(*t);
  // The wrap onto row 30 scrolled once, and ending the line on row 29 once more.
  EXPECT_EQ(t.row(27).substr(74), "012345");
  EXPECT_EQ(t.trimmed_row(28), "6789");
  EXPECT_EQ(t.trimmed_row(29), "");
  EXPECT_EQ(t->console.cursor_row, 29);
}

TEST(InputNumber, PromptWithQuestionMarkAndAnswerColumn) {
  TestSession t;
  t.keys.type("2\n");
  EXPECT_EQ(input_number(*t, " votre choix ", true), 2.0f);
  EXPECT_EQ(t.trimmed_row(1), " votre choix ? 2");
  // " votre choix " is 13 characters and "? " makes 15, so the answer starts at index 15.
  EXPECT_EQ(t.row(1)[15], '2');  // column 16
}

TEST(InputNumber, RefusalShowsEmptyRowRedoMessageAndPromptAgain) {
  TestSession t;
  move_cursor(t->console, 9, 1);
  t.keys.type("x\n3\n");
  EXPECT_EQ(input_number(*t, " votre choix ", true), 3.0f);
  // Prompt on row 9, then an empty row 10 and the redo message on row 11; the new prompt comes on
  // row 12.
  EXPECT_EQ(t.trimmed_row(9), " votre choix ? x");
  EXPECT_EQ(t.trimmed_row(10), "");
  EXPECT_EQ(t.trimmed_row(11), "Recommencer depuis le d\x82" "but");
  EXPECT_EQ(t.trimmed_row(12), " votre choix ? 3");
}

TEST(InputNumber, RefusalWithErrorTextShowsItBeforeTheRedoMessage) {
  TestSession t;
  t.keys.type("1E999\n1.5%\n0\n");
  EXPECT_EQ(input_number(*t, "n", true), 0.0f);
  // Each refusal with error text takes 4 rows (answer, empty row, error, redo message), so the
  // second error is on row 7 and the accepted answer on row 9.
  EXPECT_EQ(t.trimmed_row(3), "D\x82passement de capacit\x82");
  EXPECT_EQ(t.trimmed_row(4), "Recommencer depuis le d\x82" "but");
  EXPECT_EQ(t.trimmed_row(7), "Types incompatibles");
  EXPECT_EQ(t.trimmed_row(8), "Recommencer depuis le d\x82" "but");
  EXPECT_EQ(t.trimmed_row(9), "n? 0");
}

TEST(InputLine, PromptWithoutQuestionMarkAndRefusedComma) {
  TestSession t;
  t.keys.type("a,b\n\"a,b\"\n");
  std::string prompt = "entrez le nom du fichier a ouvrir (ou tapez exit):";
  // The unquoted "a,b" is refused and the quoted one accepted, which shows the returned text loses
  // the quotes.
  EXPECT_EQ(input_line(*t, prompt, false), "a,b");
  EXPECT_EQ(t.trimmed_row(1), prompt + "a,b");
  // The 50-character prompt has no "? ", so the answer starts at column 51.
  EXPECT_EQ(t.row(1)[50], 'a');  // column 51
  EXPECT_EQ(t.trimmed_row(3), "Recommencer depuis le d\x82" "but");
  EXPECT_EQ(t.trimmed_row(4), prompt + "\"a,b\"");
}

TEST(InputLine, EndOfRedirectedInputIsError62) {
  TestSession t;
  // No Enter follows "abc": the queue runs dry, the script can give no more, and take_key raises
  // the fatal error.
  t.keys.type("abc");
  try {
    input_line(*t, "?", false);
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.error_number, ERROR_INPUT_PAST_END);
  }
}

TEST(InputLine, CtrlCAndBreakRequestEndWithBreak) {
  TestSession t;
  // Ctrl+C as a key throws from edit_line_key; ctrl_break sets break_requested, which take_key
  // acts on.
  t.keys.type("ab").key(ctrl('C'));
  EXPECT_THROW(input_line(*t, "", false), BreakRequest);
  TestSession u;
  u.keys.type("ab").ctrl_break();
  EXPECT_THROW(input_line(*u, "", false), BreakRequest);
  // A break requested while nothing waited for a key is acted on at the next line input.
  TestSession v;
  request_break(v->keyboard);
  v.keys.type("1\n");
  // The break is pending before any input, so the first take_key throws even though "1\n" is
  // queued.
  EXPECT_THROW(input_number(*v, "", true), BreakRequest);
}

TEST(ToUpperAscii, OnlyLettersAToZChange) {
  // Only a to z change; byte 0x82, digits and braces stay as they are.
  EXPECT_EQ(to_upper_ascii("exit"), "EXIT");
  EXPECT_EQ(to_upper_ascii("eXiT"), "EXIT");
  EXPECT_EQ(to_upper_ascii("\x82t\x82"), "\x82T\x82");
  EXPECT_EQ(to_upper_ascii("a1{z}"), "A1{Z}");
}

TEST(WaitForKey, KeyThatEndsTheWaitStaysQueuedBehindEarlierOnes) {
  TestSession t;
  // Pressed before the wait, so it is already counted and the wait needs the scripted '2'; both
  // keys stay queued in order.
  press_key(t->keyboard, 'a');  // typed before the wait: does not end it
  t.keys.key('2');
  wait_for_key(*t);
  ASSERT_EQ(t->keyboard.key_queue.size(), 2u);
  EXPECT_EQ(t->keyboard.key_queue.front(), 'a');
  EXPECT_EQ(t->keyboard.key_queue.back(), '2');
}

TEST(WaitForKey, ShiftAloneEndsTheWaitWithNothingQueued) {
  TestSession t;
  // The lone modifier ends the wait, and the 'z' is left unread in the script.
  t.keys.modifier().key('z');
  wait_for_key(*t);
  EXPECT_TRUE(t->keyboard.key_queue.empty());
  EXPECT_EQ(t.keys.events.size(), 1u);  // the 'z' was not needed
}

TEST(WaitForKey, EnterThatEndsTheWaitAnswersTheNextLineAtOnce) {
  TestSession t;
  t.keys.key(KEY_ENTER);
  // The Enter that ends the wait stays queued, so input_number reads an empty answer at once and
  // returns 0.
  wait_for_key(*t);
  EXPECT_EQ(input_number(*t, "", true), 0.0f);
}

TEST(WaitForKey, BreakRequestedBeforeTheWaitIsLeftToTheNextAnswer) {
  TestSession t;
  request_break(t->keyboard);
  // The pending break does not end the wait; the scripted 'k' does. break_requested stays set, and
  // input_line then throws before taking 'k'.
  t.keys.key('k');
  EXPECT_NO_THROW(wait_for_key(*t));
  EXPECT_TRUE(t.keys.events.empty());  // the wait needed a press of its own
  EXPECT_TRUE(t->keyboard.break_requested);
  EXPECT_THROW(input_line(*t, "", false), BreakRequest);
}

}  // namespace
