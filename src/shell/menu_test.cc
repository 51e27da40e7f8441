#include "shell/menu.h"

#include <gtest/gtest.h>

#include "files/memory_host.h"
#include "support/test_session.h"

namespace {

const char* const MENU_ROWS[] = {
    "*************** KORANDEL ****************",
    "2 IMAGES AU FORMAT BITMAP (24 bits non compress\x82) DE DIMENSION 400 * 288 PIXELS ",
    "===> les images doivent se trouver dans le m\x88me repertoire !!!",
    "",
    " 1 - pour transformer les 2 images au format BMP vers un fichier binaire",
    " 2 - pour visualiser une image au format BMP",
    " 3 - pour sortir",
    "",
};

int run_menu(TestSession& t) {
  return t.run([](Session& s) { run_main_menu(s); });
}

TEST(MainMenu, ShowsTheMenuAndChoiceThreeEndsWithStatusZero) {
  TestSession t;
  t.keys.type("3\n");
  EXPECT_EQ(run_menu(t), 0);
  // Each row holds its text and nothing after it (row 2 ends with a blank of its own).
  for (int r = 1; r <= 8; ++r) {
    std::string text = MENU_ROWS[r - 1];
    EXPECT_EQ(t.row(r), text + std::string(80 - text.size(), ' ')) << r;
  }
  EXPECT_EQ(t.trimmed_row(9), " votre choix ? 3");
  EXPECT_FALSE(t->console.graphics_on);
  EXPECT_EQ(t.display.opens, 2);  // the fixture's and the menu's own
}

TEST(MainMenu, OtherNumbersClearTheScreenAndShowTheMenuAgain) {
  for (const char* answer : {"0", "4", "-1", "1.5", "", "   ", "2.5", "&H4"}) {
    TestSession t;
    t.keys.type(std::string(answer) + "\n3\n");
    EXPECT_EQ(run_menu(t), 0) << answer;
    EXPECT_EQ(t.trimmed_row(9), " votre choix ? 3") << answer;  // not below the first answer: redrawn
    EXPECT_EQ(t.trimmed_row(10), "") << answer;
  }
}

TEST(MainMenu, AnswersEqualToOneStartTheBuild) {
  for (const char* answer : {"1", " 1 ", "1.0", "1E0", "&H1", "1.00000001"}) {
    TestSession t;
    // The build's first prompt takes "exit" and returns to the menu, which is drawn afresh; had the menu read
    // "exit" itself, it would have refused it below its prompt.
    t.keys.type(std::string(answer) + "\nexit\n3\n");
    EXPECT_EQ(run_menu(t), 0) << answer;
    EXPECT_EQ(t.trimmed_row(9), " votre choix ? 3") << answer;
    EXPECT_EQ(t.trimmed_row(11), "") << answer;
  }
}

TEST(MainMenu, ExitAtTheSecondPictureReturnsToTheMenuWhichClosesTheFirst) {
  TestSession t;
  MemoryHostFileSystem host;
  host.set_current_directory("/work");
  host.add_file("/work/PIC.BMP", std::string(345654, '\0'));
  t->files.host = &host;
  bool menu_reached = false;
  t.keys.type("1\npic.bmp\nexit\n");
  // Look at the file table when the menu asks again, before its answer is typed.
  struct Watch : KeySource {
    Session* session;
    bool* seen;
    ScriptedKeys* rest;
    bool wait_event(Keyboard& keyboard) override {
      if (rest->events.empty() && !*seen) {
        *seen = true;
        EXPECT_TRUE(session->files.open_files.empty());  // the menu closed file 1 before asking
        rest->type("3\n");
      }
      return rest->wait_event(keyboard);
    }
  } watch;
  watch.session = t.session.get();
  watch.seen = &menu_reached;
  watch.rest = &t.keys;
  t->keyboard.source = &watch;
  EXPECT_EQ(run_menu(t), 0);
  EXPECT_TRUE(menu_reached);
  EXPECT_EQ(host.open_handle_count(), 0u);
}

TEST(MainMenu, RefusedAnswerLeavesTheMenuAndAsksBelowIt) {
  TestSession t;
  t.keys.type("x\n3\n");
  EXPECT_EQ(run_menu(t), 0);
  EXPECT_EQ(t.trimmed_row(1), MENU_ROWS[0]);
  EXPECT_EQ(t.trimmed_row(9), " votre choix ? x");
  EXPECT_EQ(t.trimmed_row(10), "");
  EXPECT_EQ(t.trimmed_row(11), "Recommencer depuis le d\x82" "but");
  EXPECT_EQ(t.trimmed_row(12), " votre choix ? 3");
}

TEST(MainMenu, BreakRequestedOutsideAnAnswerEndsAtTheMenusPrompt) {
  TestSession t;
  request_break(t->keyboard);
  t.keys.key('k');
  EXPECT_EQ(run_menu(t), 130);
  EXPECT_EQ(t.row(9).substr(0, 24), " votre choix ? *Rupture*");
}

}  // namespace
