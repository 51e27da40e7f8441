/*
 * Tests the ends of the program through TestSession: fatal error reports, break reports, the
 * hang-up end and the normal end. Each test runs a body with t.run and checks the returned status.
 * It then reads the captured screen rows, standard output and standard error. The keys left unread
 * show whether a key prompt took one.
 */
#include "console/fatal_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "console/line_input.h"
#include "support/test_session.h"

namespace {

// The report line as the code page 850 bytes on the screen or standard output. The segment must be
// 1A2F; only the four offset digits may vary.
const std::regex REPORT_LINE("^Disque satur\x82 dans module VELDRUN  \x85 l'adresse 1A2F:[0-9A-F]{4}$");

// Where the report goes and whether a key is asked for, by how the program was started: the report line below
// the cursor and the key prompt two rows further on the screen; with the output redirected, the line on
// standard output between line ends and nothing on the screen; with the input redirected, no key asked for.
TEST(FatalReport, ReportAndKeyPromptByHowTheProgramRuns) {
  // The first three flags set up the run; on_screen and key_asked are the expected results.
  struct Scenario {
    const char* name;
    bool input_redirected, output_redirected, typed_ahead;
    bool on_screen, key_asked;
  };
  const Scenario scenarios[] = {
      {"interactive", false, false, false, true, true},
      {"keys typed before the prompt do not answer it", false, false, true, true, true},
      {"input redirected", true, false, false, true, false},
      {"output redirected", false, true, false, false, false},
  };
  const std::string prompt = "Appuyez sur une touche pour retourner au syst\x8Ame";
  for (const Scenario& c : scenarios) {
    SCOPED_TRACE(c.name);
    TestSession t;
    t->input_redirected = c.input_redirected;
    t->output_redirected = c.output_redirected;
    move_cursor(t->console, 7, 1);
    print_text(t->console, "conversion ( 3 %)", true);  // leaves the cursor on row 8
    // Keys pressed before the error sit in the queue. The prompt clears them and waits for a new
    // press, so 'k' still answers it.
    if (c.typed_ahead) {
      press_key(t->keyboard, 'a');
      press_key(t->keyboard, 'b');
    }
    // A key queued for the prompt; it stays unread when no prompt is shown.
    t.keys.key('k');
    // Error 61 ends the program with 61 as its status.
    EXPECT_EQ(t.run([](Session&) { raise_fatal_error(ERROR_DISK_FULL); }), 61);
    EXPECT_EQ(t.keys.events.empty(), c.key_asked);  // the 'k' was taken only by a key prompt
    if (c.on_screen) {
      // The report's leading line end moves from row 8 to row 9, and its closing one leaves row 10
      // empty. The prompt's own leading line end puts the prompt on row 11.
      EXPECT_TRUE(std::regex_match(t.trimmed_row(9), REPORT_LINE)) << t.trimmed_row(9);
      EXPECT_EQ(t.trimmed_row(10), "");
      EXPECT_EQ(t.trimmed_row(11), c.key_asked ? prompt : "");
      EXPECT_EQ(t.standard_output(), "");
    } else {
      // Redirected, the report is framed by the writer's two line ends, and the screen rows stay
      // blank.
      const std::string out = t.standard_output();
      ASSERT_GE(out.size(), 4u) << out;
      EXPECT_EQ(out.substr(0, 2), "\r\n");
      EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
      EXPECT_TRUE(std::regex_match(out.substr(2, out.size() - 4), REPORT_LINE)) << out;
      for (int r = 9; r <= 11; ++r) EXPECT_EQ(t.trimmed_row(r), "") << r;
    }
    EXPECT_FALSE(t->console.graphics_on);
    // The copy on standard error, in UTF-8.
    EXPECT_TRUE(std::regex_search(t.standard_error(), std::regex("^Disque saturé dans module VELDRUN  à l'adresse 1A2F:")))
        << t.standard_error();
  }
}

TEST(FatalReport, TheDisplayIsClosedOnce) {
  TestSession t;
  t.keys.key('k');
  // On a fresh session the leading line end puts the report on row 2.
  EXPECT_EQ(t.run([](Session&) { raise_fatal_error(ERROR_FILE_NOT_FOUND); }), 53);
  EXPECT_EQ(t.trimmed_row(2).substr(0, 18), "Fichier non trouv\x82");
  EXPECT_EQ(t.display.closes, 1);
}

TEST(FatalReport, EveryErrorTextAndTheUnprintableOne) {
  const std::pair<int, const char*> texts[] = {
      {5, "Appel de fonction interdit"},
      {6, "D\x82passement de capacit\x82"},
      {7, "M\x82moire insuffisante"},
      {13, "Types incompatibles"},
      {25, "D\x82" "faillance du p\x82riph\x82rique"},
      {52, "Nom ou num\x82ro de fichier incorrect"},
      {53, "Fichier non trouv\x82"},
      {54, "Mode d'acc\x8As au fichier incorrect"},
      {55, "Fichier d\x82j\x85 ouvert"},
      {57, "Erreur d'entr\x82" "e/sortie sur p\x82riph\x82rique"},
      {61, "Disque satur\x82"},
      {62, "Entr\x82" "e hors des limites du fichier"},
      {63, "Num\x82ro d'enregistrement incorrect"},
      {64, "Nom de fichier incorrect"},
      {67, "Trop de fichiers"},
      {68, "P\x82riph\x82rique non disponible"},
      {70, "Acc\x8As refus\x82"},
      {71, "Disque non pr\x88t"},
      {72, "Disque d\x82" "fectueux"},
      {75, "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier"},
      {76, "Chemin d'acc\x8As introuvable"},
      {99, "Erreur non imprimable"},
  };
  // 99 has no text of its own and gets the unprintable one.
  for (auto& [number, text] : texts) EXPECT_EQ(error_text(number), text) << number;
}

TEST(FatalReport, UnprintableErrorKeepsTheRestOfTheLine) {
  TestSession t;
  t->output_redirected = true;
  // The status is the error number for 1 to 255, so 99 ends with 99.
  EXPECT_EQ(t.run([](Session&) { raise_fatal_error(99); }), 99);
  EXPECT_NE(t.standard_output().find("Erreur non imprimable dans module VELDRUN  \x85 l'adresse "), std::string::npos);
}

TEST(FatalReport, EachCallSiteHasItsOwnPlace) {
  // Two different source locations share the segment but each gets its own offset.
  ErrorPlace a = place_of(std::source_location::current());
  ErrorPlace b = place_of(std::source_location::current());
  EXPECT_EQ(a.segment, b.segment);
  EXPECT_NE(a.offset, b.offset);
}

TEST(BreakReport, RuptureAfterTheTypedTextThenKeyPromptAndStatus130) {
  TestSession t;
  t.keys.type("abc").key(ctrl('C')).key('k');
  int status = t.run([](Session& s) { input_line(s, "nom:", false); });
  EXPECT_EQ(status, BREAK_EXIT_STATUS);
  // The break report writes no line end before '*Rupture*', so it follows the typed text on the
  // input row. The prompt's line end then puts the prompt on row 2.
  EXPECT_EQ(t.trimmed_row(1), "nom:abc*Rupture*");
  EXPECT_EQ(t.trimmed_row(2), "Appuyez sur une touche pour retourner au syst\x8Ame");
  EXPECT_TRUE(t.keys.events.empty());
  EXPECT_NE(t.standard_error().find("*Rupture*"), std::string::npos);
}

TEST(BreakReport, RuptureOnTheBottomRowStaysOnTheAnswersRow) {
  TestSession t;
  t->input_redirected = true;  // no key prompt
  move_cursor(t->console, 29, 1);
  print_text(t->console, "", false);
  t.keys.type("ab").key(ctrl('C'));
  t.run([](Session& s) { input_line(s, "nom:", false); });
  // With no prompt and no leading line end, '*Rupture*' stays on row 29 beside the answer.
  EXPECT_EQ(t.trimmed_row(29).substr(0, 15), "nom:ab*Rupture*");
}

TEST(BreakReport, ClosedWindowEndsWithoutAskingForAKey) {
  TestSession t;
  // With nobody at the keyboard the prompt does not wait, so 'k' is left unread.
  t->keyboard.nobody_at_keyboard = true;
  request_break(t->keyboard);
  t.keys.key('k');
  EXPECT_EQ(t.run([](Session& s) { input_number(s, "", true); }), BREAK_EXIT_STATUS);
  EXPECT_EQ(t.keys.events.size(), 1u);
}

// The terminal of the keys went away: no report, nowhere, and the status of a hang-up.
TEST(ProgramEnds, HangUpEndsWith129AndNoReport) {
  TestSession t;
  t->output_redirected = true;
  t.keys.type("12");
  t->keyboard.hung_up = true;  // as the terminal notes it when its keys end
  // Neither stream gets anything, yet the display is still closed once.
  EXPECT_EQ(t.run([](Session& s) { input_number(s, "", true); }), HANG_UP_EXIT_STATUS);
  EXPECT_EQ(t.display.closes, 1);
  EXPECT_EQ(t.standard_output(), "");
  EXPECT_EQ(t.standard_error(), "");
}

TEST(ProgramEnds, NormalEndIsStatusZeroWithTheDisplayRestored) {
  TestSession t;
  EXPECT_EQ(t.run([](Session& s) { end_program(s); }), 0);
  EXPECT_FALSE(t->console.graphics_on);
  EXPECT_EQ(t.display.closes, 1);
  EXPECT_EQ(t.standard_error(), "");
}

}  // namespace
