// The real program in tmux as people meet it: in a C and a UTF-8 locale, in a terminal larger than 80 x 30 and
// one that is resized, and after a finished build. `script` inside the terminal keeps every byte it writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_terminal.h"

namespace {

constexpr size_t PICTURE_BYTES = 400 * 288 * 3;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TerminalLocale : testing::Test {
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux not installed";
  }

  // Starts korandel under `locale` through script, which records what it writes into written.raw.
  void start(TmuxTerminal& terminal, const std::string& locale) {
    terminal.send("clear; export LC_ALL=" + locale + "; script -q -e -f -c " + korandel_binary() +
                      " written.raw; echo status=$?",
                  true);
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("votre choix ?")) << terminal.screen();
  }

  // Through the preview of a two-colour picture and back to the shell.
  void preview_and_quit(TmuxTerminal& terminal) {
    std::string picture;
    for (size_t i = 0; i < PICTURE_BYTES / 3; ++i) picture += i % 400 < 200 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\xFF\x00", 3);
    write_file(terminal.directory / "PIC.BMP", picture);
    terminal.send("2", true);
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("(ou tapez exit):")) << terminal.screen();
    terminal.send("PIC.BMP", true);
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("appuyer sur une touche pour continuer")) << terminal.screen();
    terminal.send("3", true);
    ASSERT_TRUE(terminal.wait_for("votre choix ? 3")) << terminal.screen();
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
  }

  std::string written(TmuxTerminal& terminal) { return read_file(terminal.directory / "written.raw"); }
};

TEST_F(TerminalLocale, CLocaleGetsNoByteAbove127AndTheRowsStayInPlace) {
  TmuxTerminal terminal(80, 30);
  start(terminal, "C");
  std::vector<std::string> rows = lines_of(terminal.screen());
  ASSERT_GE(rows.size(), 9u);
  // One cell per letter: the accented letter is transliterated, and the row ends where it should.
  EXPECT_EQ(rows[1], "2 IMAGES AU FORMAT BITMAP (24 bits non compresse) DE DIMENSION 400 * 288 PIXELS");
  EXPECT_EQ(rows[2].substr(0, 62), "===> les images doivent se trouver dans le meme repertoire !!!");
  preview_and_quit(terminal);
  std::string bytes = written(terminal);
  size_t high = 0;
  for (char ch : bytes) high += static_cast<unsigned char>(ch) > 127;
  EXPECT_EQ(high, 0u);
  EXPECT_NE(bytes.find("compress"), std::string::npos);
}

TEST_F(TerminalLocale, UTF8LocaleGetsAccentsAndHalfBlocks) {
  TmuxTerminal terminal(80, 30);
  start(terminal, "C.UTF-8");
  std::vector<std::string> rows = lines_of(terminal.screen());
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(rows[1], "2 IMAGES AU FORMAT BITMAP (24 bits non compressé) DE DIMENSION 400 * 288 PIXELS");
  preview_and_quit(terminal);
  std::string bytes = written(terminal);
  EXPECT_NE(bytes.find("\xC3\xA9"), std::string::npos);    // é
  EXPECT_NE(bytes.find("\xE2\x96\x80"), std::string::npos);  // the upper half block of the picture's cells
}

// Where the screen's first row stands in the terminal, and its first column.
void expect_screen_at(TmuxTerminal& terminal, int row_offset, int column_offset) {
  const std::string title = std::string(static_cast<size_t>(column_offset), ' ') + "*************** KORANDEL";
  std::vector<std::string> rows;
  for (int attempt = 0; attempt < 200; ++attempt) {
    rows = lines_of(terminal.screen());
    if (rows.size() > static_cast<size_t>(row_offset) && rows[static_cast<size_t>(row_offset)].rfind(title, 0) == 0) break;
    usleep(50 * 1000);
  }
  ASSERT_GT(rows.size(), static_cast<size_t>(row_offset)) << terminal.screen();
  EXPECT_EQ(rows[static_cast<size_t>(row_offset)].substr(0, title.size()), title) << terminal.screen();
  for (int r = 0; r < row_offset; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)].find_first_not_of(' '), std::string::npos) << r;
}

TEST_F(TerminalLocale, ALargerTerminalShowsTheScreenCentredOnBlack) {
  TmuxTerminal terminal(100, 36);
  start(terminal, "C.UTF-8");
  expect_screen_at(terminal, 3, 10);
  // Every cell around the screen is black, not the terminal's own background.
  ProgramRun colours = run_program({"/usr/bin/tmux", "-L", terminal.socket, "capture-pane", "-p", "-e", "-t", "0"},
                                   terminal.directory.path, "");
  // tmux writes a colour where it changes: black from the first cell on, and never the default background.
  const std::string& cells = colours.standard_output;
  EXPECT_EQ(cells.rfind("\x1b[40m", 0), 0u) << cells.substr(0, 40);
  EXPECT_EQ(cells.find("\x1b[49m"), std::string::npos);
  EXPECT_EQ(cells.find("\x1b[m"), std::string::npos);
  terminal.send("3", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
}

TEST_F(TerminalLocale, AResizedTerminalIsDrawnAgainCentred) {
  TmuxTerminal terminal(90, 32);
  start(terminal, "C.UTF-8");
  expect_screen_at(terminal, 1, 5);
  terminal.send("12", true);
  terminal.resize(120, 40);
  expect_screen_at(terminal, 5, 20);
  // The answer typed so far is drawn again in its new place; nothing of the old place is left.
  EXPECT_TRUE(terminal.wait_for(std::string(20, ' ') + " votre choix ? 12")) << terminal.screen();
  std::vector<std::string> rows = lines_of(terminal.screen());
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(rows[1].find_first_not_of(' '), std::string::npos) << terminal.screen();
  terminal.resize(80, 30);
  expect_screen_at(terminal, 0, 0);
  terminal.send("BSpace", false);
  terminal.send("BSpace", false);
  terminal.send("3", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
}

TEST_F(TerminalLocale, AFinishedBuildLeavesItsLastWordOnTheShellsScreen) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    TmuxTerminal terminal(100, 35);
    write_file(terminal.directory / "A.BMP", std::string(PICTURE_BYTES, '\xFF'));
    write_file(terminal.directory / "B.BMP", std::string(PICTURE_BYTES, '\x20'));
    start(terminal, locale);
    for (const char* answer : {"1", "A.BMP", "B.BMP", "EPROM.BIN"}) {
      terminal.send(answer, true);
      terminal.send("Enter");
    }
    ASSERT_TRUE(terminal.wait_for("status=0", 60)) << terminal.screen();
    const std::string word = std::string(locale) == "C" ? "conversion termine... EPROM.BIN" : "conversion terminé... EPROM.BIN";
    EXPECT_NE(terminal.screen().find(word + "\nstatus=0"), std::string::npos) << terminal.screen();
    // The last frame, with the completion text on row 7, was drawn before the terminal's screen was left.
    std::string bytes = written(terminal);
    size_t left = bytes.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(bytes.rfind("termin", left), std::string::npos) << bytes.substr(left > 300 ? left - 300 : 0, 300);
    EXPECT_EQ(read_file(terminal.directory / "EPROM.BIN").size(), 524288u);
  }
}

}  // namespace
