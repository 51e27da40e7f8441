// The real program in a real terminal (tmux), as over SSH: what it shows, and the terminal after each end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e/tmux_terminal.h"
#include "support/required_tools.h"

namespace {

struct TerminalTest : testing::Test {
  void SetUp() override { KORANDEL_REQUIRE_TOOLS("/usr/bin/tmux"); }

  // The terminal is as it was: main screen, cursor shown, the same modes.
  void expect_restored(TmuxTerminal& terminal, int status) {
    ASSERT_TRUE(terminal.wait_for("status=" + std::to_string(status))) << terminal.screen();
    EXPECT_TRUE(terminal.wait_for("MODES-KEPT", 5)) << terminal.screen();
    EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "0");
    EXPECT_EQ(terminal.pane_value("#{cursor_flag}"), "1");
  }

  int korandel_pid(TmuxTerminal& terminal) { return std::atoi(read_file(terminal.directory / "korandel.pid").c_str()); }

  // Waits, up to `seconds`, until korandel has read every byte typed into the terminal and sits in a poll for
  // more: the sign that the keys were taken in and that what it waits for is still to come. Its pauses sleep
  // instead, and reading polls without waiting, so a blocked poll is a wait for a key.
  bool waits_with_all_typed_read(TmuxTerminal& terminal, double seconds) {
    const std::string tty = terminal.pane_value("#{pane_tty}");
    const int input = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (input < 0) return false;
    const std::string syscall_file = "/proc/" + std::to_string(korandel_pid(terminal)) + "/syscall";
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < until) {
      int unread = -1;
      std::istringstream call(read_file(syscall_file));
      int number = -1;
      call >> number;
      constexpr int POLL = 7, PPOLL = 271;
      waiting = ioctl(input, FIONREAD, &unread) == 0 && unread == 0 && (number == POLL || number == PPOLL);
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(input);
    return waiting;
  }
};

TEST_F(TerminalTest, MenuRefusalAndChoiceThree) {
  TmuxTerminal terminal(100, 35);
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
  EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "1");
  std::string screen = terminal.screen();
  EXPECT_NE(screen.find("*************** KORANDEL ****************"), std::string::npos);
  EXPECT_NE(screen.find("2 IMAGES AU FORMAT BITMAP (24 bits non compressé) DE DIMENSION 400 * 288 PIXELS"),
            std::string::npos);
  EXPECT_NE(screen.find("===> les images doivent se trouver dans le même repertoire !!!"), std::string::npos);
  terminal.send("x", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("Recommencer depuis le début")) << terminal.screen();
  terminal.send("3", true);
  terminal.send("Enter");
  expect_restored(terminal, 0);
}

TEST_F(TerminalTest, EditingKeysFromEscapeSequences) {
  TmuxTerminal terminal(100, 35);
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
  // "13", Left, Backspace: "3"; Home, Insert, "é": "é3", which is no number and is refused.
  terminal.send("13", true);
  terminal.send("Left");
  terminal.send("BSpace");
  terminal.send("Home");
  terminal.send("Insert");
  terminal.send("é", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for(" votre choix ? é3")) << terminal.screen();
  ASSERT_TRUE(terminal.wait_for("Recommencer depuis le début")) << terminal.screen();
  terminal.send("3", true);
  terminal.send("Enter");
  expect_restored(terminal, 0);
}

TEST_F(TerminalTest, TerminationHangUpAndQuitSignalsRestoreTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    TmuxTerminal terminal(100, 35);
    terminal.start_korandel();
    ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
    int pid = korandel_pid(terminal);
    ASSERT_GT(pid, 0);
    kill(pid, signal_number);
    expect_restored(terminal, 128 + signal_number);
  }
}

TEST_F(TerminalTest, TooSmallATerminalIsAskedToGrow) {
  TmuxTerminal terminal(70, 20);
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for("au moins 80 colonnes sur 30 lignes")) << terminal.screen();
  EXPECT_TRUE(terminal.wait_for("(70 x 20 ici)")) << terminal.screen();
  terminal.resize(100, 35);
  ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
  terminal.send("3", true);
  terminal.send("Enter");
  expect_restored(terminal, 0);
}

// A 24-bit BMP of 400 x 288 pixels: a 54-byte header, then rows bottom up. Left half red, right half blue.
std::string picture_file() {
  std::string bmp(54, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  for (int row = 0; row < 288; ++row) {
    for (int column = 0; column < 400; ++column) bmp += column < 200 ? std::string("\0\0\xff", 3) : std::string("\xff\0\0", 3);
  }
  return bmp;
}

TEST_F(TerminalTest, PreviewShowsThePictureAsColouredBlocksThenTheKeyStartsTheMenuAnswer) {
  TmuxTerminal terminal(100, 35);
  write_file(terminal.directory / "pic.bmp", picture_file());
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
  terminal.send("2", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("(ou tapez exit):")) << terminal.screen();
  terminal.send("pic.bmp", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("appuyer sur une touche pour continuer")) << terminal.screen();
  std::string screen = terminal.screen();
  EXPECT_NE(screen.find("prévisualisateur d'image au format BMP 24 bits"), std::string::npos);
  EXPECT_NE(screen.find("\xE2\x96\x80"), std::string::npos) << screen;  // the picture's cells: upper half blocks
  // In colour: the pane holds dark red and dark blue cells.
  std::string colours = run_program({"/bin/sh", "-c", "tmux -L " + terminal.socket + " capture-pane -e -p -t 0"},
                                    terminal.directory.path, "").standard_output;
  EXPECT_NE(colours.find("170;0;0"), std::string::npos);
  EXPECT_NE(colours.find("0;0;170"), std::string::npos);
  terminal.send("3", true);
  ASSERT_TRUE(terminal.wait_for(" votre choix ? 3")) << terminal.screen();
  terminal.send("Enter");
  expect_restored(terminal, 0);
}

TEST_F(TerminalTest, BuildShowsItsProgressAndWritesTheImage) {
  TmuxTerminal terminal(100, 35);
  write_file(terminal.directory / "pic.bmp", picture_file());
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
  for (const char* answer : {"1", "pic.bmp", "pic.bmp", "out.bin"}) {
    terminal.send(answer, true);
    terminal.send("Enter");
  }
  ASSERT_TRUE(terminal.wait_for("conversion ( ")) << terminal.screen();
  expect_restored(terminal, 0);
  EXPECT_EQ(read_file(terminal.directory / "out.bin").size(), 524288u);
  EXPECT_FALSE(file_exists(terminal.directory / "inter.bin"));
}

// The break report and a fatal error report, each reached by typing: the report on the screen, a key typed
// ahead with the last keystroke (before the key prompt shows) that must not answer the prompt, then the key
// that does, sent until the program ends, and the terminal as it was. (A key pressed during the prompt's pause
// is tested on the build's failures, where the moment can be chosen exactly.)
TEST_F(TerminalTest, ReportsWaitForAKeyTypedAfterThemThenRestoreTheTerminal) {
  struct Step {
    std::string text;               // typed as it is
    std::vector<std::string> keys;  // then these keys, by their send-keys names, together
    std::string shown;              // and then this shows
  };
  struct ReportCase {
    const char* name;
    std::vector<Step> steps;
    int status;
    std::string copy;  // the report's copy on standard error, left in the terminal after the end
  };
  const ReportCase cases[] = {
      {"Ctrl+C in the menu's answer",
       {{"12", {"C-c", "k"}, " votre choix ? 12*Rupture*"}},
       130,
       "*Rupture*"},
      {"a picture name with a forbidden character",
       {{"2", {"Enter"}, "(ou tapez exit):"},
        {"my+pic.bmp", {"Enter", "k"}, "Nom de fichier incorrect dans module VELDRUN  à l'adresse "}},
       64,
       "Nom de fichier incorrect"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxTerminal terminal(100, 35);
    terminal.start_korandel();
    ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
    for (const Step& step : c.steps) {
      terminal.send(step.text, true);
      terminal.send_together(step.keys);
      ASSERT_TRUE(terminal.wait_for(step.shown)) << terminal.screen();
    }
    ASSERT_TRUE(terminal.wait_for("Appuyez sur une touche pour retourner au système")) << terminal.screen();
    // Once the "k" typed ahead has been read and the prompt waits on, it has not ended the wait: a person reads
    // first.
    ASSERT_TRUE(waits_with_all_typed_read(terminal, 10)) << terminal.screen();
    EXPECT_EQ(terminal.screen().find("status="), std::string::npos) << terminal.screen();
    EXPECT_EQ(kill(korandel_pid(terminal), 0), 0) << "korandel ended without the key";
    ASSERT_TRUE(terminal.send_until("Enter", "status=")) << terminal.screen();
    expect_restored(terminal, c.status);
    EXPECT_NE(terminal.screen().find(c.copy), std::string::npos) << terminal.screen();
  }
}

// A kill during a report's wait for its key does not lose the report's line: a log on standard error has it
// before the wait, and the terminal the screen is drawn on gets it as the screen leaves, even on SIGTERM.
TEST_F(TerminalTest, AReportsLineSurvivesAKillDuringTheKeyPrompt) {
  const std::string line = "Nom de fichier incorrect dans module VELDRUN  à l'adresse ";
  for (const bool to_log : {true, false}) {
    SCOPED_TRACE(to_log ? "standard error to a log" : "standard error on the terminal");
    TmuxTerminal terminal(100, 35);
    terminal.start_korandel(to_log ? "2> report.log " : "");
    ASSERT_TRUE(terminal.wait_for(" votre choix ?")) << terminal.screen();
    terminal.send("2", true);
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("(ou tapez exit):")) << terminal.screen();
    terminal.send("my+pic.bmp", true);
    terminal.send("Enter");
    ASSERT_TRUE(terminal.wait_for("Appuyez sur une touche pour retourner au système")) << terminal.screen();
    ASSERT_TRUE(waits_with_all_typed_read(terminal, 10)) << terminal.screen();
    ASSERT_EQ(kill(korandel_pid(terminal), SIGTERM), 0);
    expect_restored(terminal, 128 + SIGTERM);
    if (to_log) {
      const std::string log = read_file(terminal.directory / "report.log");
      EXPECT_EQ(log.rfind(line, 0), 0u) << log;
    } else {
      EXPECT_NE(terminal.screen().find(line), std::string::npos) << terminal.screen();
    }
  }
}

// The README's scripted run with the standard output on the terminal: the keys come from the pipe, the screen
// is the terminal, and the terminal is as it was afterwards, also when the input ends inside an answer.
TEST_F(TerminalTest, KeysFromAPipeWithTheScreenOnTheTerminal) {
  struct PipeCase {
    const char* pipe;
    int status;
    std::string left_shown;  // in the terminal afterwards: the report's copy on standard error
  };
  const PipeCase cases[] = {
      {"printf '3\\n' | ", 0, "status=0"},
      {"printf 'x\\n' | ", 62, "Entrée hors des limites du fichier dans module VELDRUN"},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.pipe);
    TmuxTerminal terminal(100, 35);
    terminal.start_korandel(c.pipe);
    expect_restored(terminal, c.status);
    EXPECT_NE(terminal.screen().find(c.left_shown), std::string::npos) << terminal.screen();
  }
}

}  // namespace
