// korandel show in a terminal (tmux, no window system): the view in half blocks or sixels, following the keys 2,
// s and 1 to the very screens the same command starts with for those choices; q ends it with status 0 and the
// terminal keeps what the command said before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_terminal.h"
#include "support/required_tools.h"

namespace {

struct ShowTerminal : testing::Test {
  void SetUp() override { KORANDEL_REQUIRE_TOOLS("/usr/bin/tmux"); }

  static void prepare(const TemporaryDirectory& directory) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"pattern", "bars", "1.bmp"}, {"pattern", "crosshatch", "2.bmp"}, {"build", "1.bmp", "2.bmp", "e.bin"}}) {
      std::vector<std::string> argv = {korandel_binary()};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      ASSERT_EQ(run_program_from(argv, directory.path, "/dev/null").status, 0) << arguments[0];
    }
  }

  // Starts `korandel show e.bin` with `options` in the terminal, the shell printing its status after it.
  static void start_show(TmuxTerminal& terminal, const std::string& options) {
    terminal.send("clear; " + korandel_binary() + " show e.bin " + options + "; echo status=$?", true);
    terminal.send("Enter");
  }

  // The coloured screen once the view is on the alternate screen and has stopped changing: two equal captures
  // 300 ms apart, up to 20 seconds.
  static std::string settled_view(TmuxTerminal& terminal) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
      std::string now = terminal.pane_value("#{alternate_on}") == "1" ? terminal.coloured_screen() : "";
      if (!now.empty() && now == last && now.find("\x1b[") != std::string::npos) return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return "";
  }

  // Waits up to 10 seconds for the screen to be `expected`; true when it was.
  static bool wait_for_screen(TmuxTerminal& terminal, const std::string& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (terminal.coloured_screen() == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(ShowTerminal, FollowsTheKeysToTheScreensOfEachChoiceAndEndsWithQ) {
  TmuxTerminal terminal(100, 36);
  prepare(terminal.directory);
  // The screens the command starts with for picture 2, then with the safe areas too.
  std::vector<std::string> expected;
  for (const std::string options : {"--picture 2", "--picture 2 --safe-areas", "--safe-areas"}) {
    start_show(terminal, options);
    expected.push_back(settled_view(terminal));
    ASSERT_FALSE(expected.back().empty()) << options << "\n" << terminal.screen();
    terminal.send("q", true);
    ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
  }
  ASSERT_NE(expected[0], expected[1]);
  ASSERT_NE(expected[1], expected[2]);

  start_show(terminal, "");
  const std::string first = settled_view(terminal);
  ASSERT_FALSE(first.empty()) << terminal.screen();
  EXPECT_NE(first, expected[0]);
  terminal.send("2", true);
  EXPECT_TRUE(wait_for_screen(terminal, expected[0])) << terminal.screen();
  terminal.send("s", true);
  EXPECT_TRUE(wait_for_screen(terminal, expected[1])) << terminal.screen();
  terminal.send("1", true);
  EXPECT_TRUE(wait_for_screen(terminal, expected[2])) << terminal.screen();
  terminal.send("q", true);
  ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
  EXPECT_TRUE(terminal.wait_for("1er bloc : 3 rang")) << terminal.screen();
}

// Stopped by SIGTSTP the view gives the terminal back in its modes of before; after fg it is drawn again; SIGINT
// then ends it as q does, with the terminal put back.
TEST_F(ShowTerminal, StopsContinuesAndEndsOnSignalsWithTheTerminalPutBack) {
  TmuxTerminal terminal(100, 36);
  prepare(terminal.directory);
  terminal.send("stty -g > modes.before; bash -c 'echo $$ > korandel.pid; exec " + korandel_binary() +
                    " show e.bin'; echo status=$?; stty -g > modes.after; cmp -s modes.before modes.after && "
                    "echo MODES-KEPT",
                true);
  terminal.send("Enter");
  ASSERT_FALSE(settled_view(terminal).empty()) << terminal.screen();
  const int pid = std::atoi(read_file(terminal.directory / "korandel.pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(terminal.wait_for("MODES-KEPT")) << terminal.screen();
  EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "0");
  terminal.send("clear; fg; echo status=$?; stty -g > modes.after; cmp -s modes.before modes.after && echo KEPT-AGAIN",
                true);
  terminal.send("Enter");
  ASSERT_FALSE(settled_view(terminal).empty()) << terminal.screen();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  EXPECT_TRUE(terminal.wait_for("KEPT-AGAIN")) << terminal.screen();
  EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "0");
}

// How the view is ended, and the status it ends with: the same rule as in the window (q and Esc 0, Ctrl+C and
// SIGINT 130), and a terminal that goes away is a hang-up, 129, with nothing said.
enum class Ending { q, escape, ctrl_c, sigint, terminal_closed };

struct EndingCase {
  const char* name;
  Ending ending;
  int status;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

struct ShowTerminalEnds : ShowTerminal, testing::WithParamInterface<EndingCase> {};

TEST_P(ShowTerminalEnds, EndsWithTheStatusOfItsKind) {
  const EndingCase& c = GetParam();
  TmuxTerminal terminal(100, 36);
  prepare(terminal.directory);
  // The shell ignores SIGHUP, so that nobody but the terminal tells the program of its end; the status and
  // standard error go to files, which outlive the terminal. The program's standard error is its own (the inner
  // shell execs it): the waiting shell's word on a program ended by a signal ("Hangup") is not in err.txt.
  terminal.send("exec sh -c 'trap \"\" HUP; sh -c \"echo \\$\\$ > korandel.pid; exec " + korandel_binary() +
                    " show e.bin 2> err.txt\"; echo $? > status.txt; exec bash --norc --noprofile'",
                true);
  terminal.send("Enter");
  ASSERT_FALSE(settled_view(terminal).empty()) << terminal.screen();
  switch (c.ending) {
    case Ending::q: terminal.send("q", true); break;
    case Ending::escape: terminal.send("Escape"); break;
    case Ending::ctrl_c: terminal.send("C-c"); break;
    case Ending::sigint: {
      const int pid = std::atoi(read_file(terminal.directory / "korandel.pid").c_str());
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, SIGINT), 0);
      break;
    }
    case Ending::terminal_closed:
      run_program({"/bin/sh", "-c", "tmux -L " + terminal.socket + " kill-server"}, terminal.directory.path, "", {},
                  TOOL_DEADLINE_SECONDS);
      break;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_file(terminal.directory / "status.txt").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_file(terminal.directory / "status.txt"), std::to_string(c.status) + "\n");
  EXPECT_EQ(read_file(terminal.directory / "err.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, ShowTerminalEnds,
                         testing::Values(EndingCase{"q", Ending::q, 0}, EndingCase{"escape", Ending::escape, 0},
                                         EndingCase{"ctrl_c", Ending::ctrl_c, 130},
                                         EndingCase{"sigint", Ending::sigint, 130},
                                         EndingCase{"terminal_closed", Ending::terminal_closed, 129}),
                         [](const testing::TestParamInfo<EndingCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
