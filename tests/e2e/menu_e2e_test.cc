// The real binary with its keyboard input redirected from a file, as a script runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "e2e/run_program.h"

namespace {

TEST(MenuEndToEnd, ChoiceThreeEndsWithStatusZero) {
  TemporaryDirectory dir;
  ProgramRun run = run_korandel(dir.path, "3\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
}

TEST(MenuEndToEnd, RefusedAndOtherAnswersAskAgainThenThreeEnds) {
  TemporaryDirectory dir;
  // The answers end in CR LF, a lone CR or LF, and include blanks, spaces only, out-of-range,
  // negative and fractional numbers; the menu keeps asking until "3", with nothing written to
  // standard output.
  ProgramRun run = run_korandel(dir.path, "x\r\n0\n4\n-1\n1.5\n\n   \r3\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standard_output, "");
}

TEST(MenuEndToEnd, InputEndingDuringAnAnswerIsError62OnStandardOutput) {
  TemporaryDirectory dir;
  // After the refused "x" the input ends while the program waits for the next answer, and that
  // gives status 62.
  ProgramRun run = run_korandel(dir.path, "x\n");
  EXPECT_EQ(run.status, 62);
  EXPECT_EQ(run.standard_output.substr(0, 2), "\r\n");
  // Standard output spells the accented letters as single bytes, while standard error holds the
  // UTF-8 text; matching stops at the colon, so the offset after it is not checked.
  EXPECT_NE(run.standard_output.find("Entr\x82" "e hors des limites du fichier dans module VELDRUN  \x85 l'adresse 1A2F:"),
            std::string::npos)
      << run.standard_output;
  EXPECT_NE(run.standard_error.find("Entrée hors des limites du fichier"), std::string::npos);
}

TEST(MenuEndToEnd, CtrlCTypedIntoTheAnswerIsTheBreakReport) {
  TemporaryDirectory dir;
  // The byte 0x03 is Ctrl-C typed in the middle of an answer, and it ends the program with status
  // 130.
  ProgramRun run = run_korandel(dir.path, "12\x03");
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.standard_output, "*Rupture*");
}

TEST(MenuEndToEnd, WithNoScreenAtAllTheGraphicsScreenFailsWithError5) {
  // No window system, output into a file, and a keyboard that is not redirected (a terminal, not a file).
  TemporaryDirectory dir;
  // grantpt and unlockpt must succeed before the path from ptsname can be opened, so the program's
  // keyboard is a terminal and not a file.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  ProgramRun run = run_program_from({korandel_binary()}, dir.path, ptsname(terminal));
  // The master side is only needed while the run lasts, and run_program_from has returned by this
  // line.
  close(terminal);
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.standard_output.find("Appel de fonction interdit dans module VELDRUN  \x85 l'adresse 1A2F:"),
            std::string::npos)
      << run.standard_output;
  EXPECT_NE(run.standard_error.find("Appel de fonction interdit"), std::string::npos);
}

}  // namespace
