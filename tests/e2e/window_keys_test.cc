// Keys in the real window (Xvfb, typed with xdotool): Alt with a letter, the keypad, Ctrl+U, and keys or a break
// pressed while the preview draws its picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console/cp850.h"
#include "e2e/held_display.h"
#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"
#include "support/gdb_log.h"
#include "support/required_tools.h"

namespace {

// The menu's answer cell where the cursor mark stands at editing position `position`.
std::function<bool(int, int)> mark_after(size_t position) { return in_cell(9, 16 + static_cast<int>(position)); }

struct WindowKeys : testing::Test {
  VirtualScreen screen{800, 600};
  TemporaryDirectory dir;
  Background program;
  std::string window;
  std::unique_ptr<HeldDisplay> held;

  void SetUp() override {
    KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
    ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
    // A connection held for the whole test: the server never resets between its clients, so a client that
    // connects while the previous one leaves (xdotool's searches, the program starting) is not turned away.
    held = std::make_unique<HeldDisplay>(screen.display);
    ASSERT_NE(held->connection, nullptr);
    program = start_korandel_on(screen, dir.path);
    window = wait_for_window(screen, "KORANDEL", 20);
    ASSERT_FALSE(window.empty()) << read_file(dir / "korandel.err");
    Comparison menu = poll_window(screen, window, 20, expected_menu(""), mark_after(0));
    ASSERT_EQ(menu.differing, 0) << menu.first;
  }

  // The menu with `typed` as its answer so far and the editing position at `position`.
  void expect_menu_answer(const std::string& typed, size_t position) {
    Comparison shown = poll_window(screen, window, 10, expected_menu(typed), mark_after(position));
    EXPECT_EQ(shown.differing, 0) << "expected \"" << typed << "\":" << shown.first;
  }

  void quit() {
    type_keys(screen, window, "key Escape 3 Return");
    EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
  }
};

TEST_F(WindowKeys, AltWithALetterIsRefusedAndTypesNothing) {
  type_keys(screen, window, "key 2 alt+e alt+3 3");
  expect_menu_answer("23", 2);
  quit();
}

TEST_F(WindowKeys, KeypadMovesWithNumLockOffAndTypesWithNumLockOn) {
  // Left twice, Delete, Home, End and Ctrl+Left from the keypad, as the main keys do; insert mode is off.
  type_keys(screen, window, "key 1 2 3 KP_Left KP_Left KP_Delete KP_Home 9 KP_End 4 ctrl+KP_Left 5");
  expect_menu_answer("534", 1);
  // Insert and Right from the keypad (Right also ends insert mode).
  type_keys(screen, window, "key KP_Insert 6 KP_Right KP_Right 7");
  expect_menu_answer("56347", 5);
  type_keys(screen, window, "key Escape Num_Lock KP_Left KP_Delete KP_End Num_Lock");
  expect_menu_answer("4.1", 3);
  quit();
}

TEST_F(WindowKeys, CtrlUErasesTheLineAndSwitchesInsertOff) {
  type_keys(screen, window, "key a b c Insert ctrl+u x y z");
  expect_menu_answer("xyz", 3);
  // The cursor mark after "xyz" is the low bar of insert mode off, not the half block of insert mode on.
  Screenshot shot = capture_window(screen, window);
  ASSERT_EQ(shot.width, SCREEN_WIDTH);
  const int left = 18 * CELL_WIDTH, top = 8 * CELL_HEIGHT;
  int lit_upper = 0, lit_bar = 0;
  for (int x = left; x < left + CELL_WIDTH; ++x) {
    for (int y = top + CELL_HEIGHT / 2; y < top + CELL_HEIGHT - 2; ++y) lit_upper += shot.at(x, y)[0] == 255;
    for (int y = top + CELL_HEIGHT - 2; y < top + CELL_HEIGHT; ++y) lit_bar += shot.at(x, y)[0] == 255;
  }
  EXPECT_EQ(lit_upper, 0) << "insert mode is still on";
  EXPECT_EQ(lit_bar, 2 * CELL_WIDTH);
  type_keys(screen, window, "key Home 1");
  expect_menu_answer("1yz", 1);
  quit();
}

// gdb stops korandel where the preview's wait for a key begins: the moment right after the drawing, before any
// key of the wait could be read. `keys` are pressed there, as if while the picture was being drawn.
struct PreviewDrawKeys : WindowKeys {
  void SetUp() override {
    KORANDEL_REQUIRE_TOOLS("/usr/bin/gdb");
    WindowKeys::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string picture;
    for (int i = 0; i < 400 * 288; ++i) picture += i < 400 * 144 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
    write_file(dir / "PIC.BMP", picture);
    type_keys(screen, window, "key 2 Return");
  }

  // Then, as the positive sign that the keys did not end the wait, the program is let run until it presents
  // the window for the third time since: the wait presents each time it wakes, and the pointer moved over the
  // window wakes it, so a third present with wait_for_key on the stack is a wait that went on after taking in
  // the keys. A wait they had ended would be back in the menu's answer by then.
  void press_during_draw(const std::string& keys) {
    // The Return that starts the drawing is sent once gdb lets the program run on.
    std::vector<std::string> gdb = {"/usr/bin/gdb", "-nx", "-batch", "-p", std::to_string(program.pid),
                                    "-ex", "break wait_for_key",
                                    "-ex", "shell (sleep 0.3; xdotool type PIC.BMP; xdotool key Return) &",
                                    "-ex", "continue",
                                    "-ex", "shell xdotool key " + keys,
                                    "-ex", "shell sleep 0.3",
                                    "-ex", "delete",
                                    "-ex", "break SdlWindow::present",
                                    "-ex", "shell (for x in 10 20 30 40 50 60; do sleep 0.1; xdotool mousemove "
                                           "--window " + window + " $x $x; done) &",
                                    "-ex", "continue 3",
                                    "-ex", "echo THIRD-PRESENT\\n",
                                    "-ex", "bt",
                                    "-ex", "delete",
                                    "-ex", "detach"};
    Background debugger = start_on(screen, gdb, "", dir / "gdb");
    const int status = debugger.wait(60);
    const std::string log = read_file(dir / "gdb.out") + read_file(dir / "gdb.err");
    ASSERT_EQ(status, 0) << log;
    ASSERT_TRUE(stopped_at_first_breakpoint(log, "wait_for_key")) << log;
    const size_t third = log.find("THIRD-PRESENT");
    ASSERT_NE(third, std::string::npos) << log;
    const std::string stack = log.substr(third);
    EXPECT_NE(stack.find("wait_for_key"), std::string::npos) << "the wait ended: " << log;
    EXPECT_NE(stack.find("preview"), std::string::npos) << log;
    EXPECT_EQ(stack.find("read_edited_line"), std::string::npos) << "the wait ended: " << log;
  }

  // The preview's text rows, above the picture's frame, with its closing prompt.
  Comparison preview_text_shown() {
    ExpectedScreen e;
    e.lines({cp850("prévisualisateur d'image au format BMP 24 bits et de dimensions 400*288 pixels"),
             cp850("l'image est ramené automatiquement a 8 couleurs..."),
             "entrez le nom du fichier a ouvrir (ou tapez exit):PIC.BMP", "", "appuyer sur une touche pour continuer"});
    return poll_window(screen, window, 10, e.console.surface, [](int, int y) { return y >= 6 * CELL_HEIGHT; });
  }
};

TEST_F(PreviewDrawKeys, KeysPressedWhileThePictureIsDrawnDoNotEndTheWait) {
  press_during_draw("x");
  Comparison shown = preview_text_shown();
  EXPECT_EQ(shown.differing, 0) << "the wait ended:" << shown.first;
  // A key pressed now ends the wait; both keys begin the menu's answer.
  type_keys(screen, window, "key y");
  expect_menu_answer("xy", 2);
  quit();
}

TEST_F(PreviewDrawKeys, BreakPressedWhileThePictureIsDrawnIsActedOnByTheMenusAnswer) {
  press_during_draw("ctrl+Pause");
  EXPECT_EQ(program.wait(0), -1) << "the break ended the preview's wait: " << read_file(dir / "korandel.out");
  Comparison shown = preview_text_shown();
  EXPECT_EQ(shown.differing, 0) << shown.first;
  type_keys(screen, window, "key k");
  EXPECT_EQ(program.wait(20), 130);
  // The report comes at the menu's answer, which the key began.
  EXPECT_EQ(read_file(dir / "korandel.out"), "*Rupture*");
}

}  // namespace
