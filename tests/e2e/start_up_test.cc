// Starting the dialogue anywhere, through the real binary: a display that turns it away or is not there, a
// script in a UTF-8 locale, and in a terminal (tmux): that display again, keys typed while it starts and as it
// ends, standard output redirected, and the terminal closed under it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_program.h"
#include "e2e/tmux_terminal.h"
#include "e2e/virtual_screen.h"
#include "support/required_tools.h"

namespace {

// An X authority file holding one key of MIT-MAGIC-COOKIE-1: a server given it turns away every client that
// shows no key (the program is run with XAUTHORITY=/dev/null).
std::string authority_file() {
  auto counted = [](const std::string& field) {
    return std::string{static_cast<char>(field.size() >> 8), static_cast<char>(field.size() & 0xFF)} + field;
  };
  const std::string local_family = {'\x01', '\x00'};  // FamilyLocal, 256
  return local_family + counted("korandel-test") + counted("0") + counted("MIT-MAGIC-COOKIE-1") +
         counted("0123456789abcdef");
}

// A display number no server listens on.
std::string absent_display() {
  for (int number = 4711;; ++number) {
    struct stat status {};
    if (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &status) != 0) return ":" + std::to_string(number);
  }
}

// The one line on standard error about a display that could not be opened.
std::string unreachable_line(const std::string& display) {
  return "korandel : impossible d'ouvrir l'affichage « " + display + " »\n";
}

enum class Reach { refused, absent, none };

struct ScriptedCase {
  const char* name;
  Reach display;
  std::string keys;
  int status;
  std::string written;  // a file the run must leave, 524,288 bytes long ("" for none)
};

void PrintTo(const ScriptedCase& c, std::ostream* out) { *out << c.name; }

class ScriptedStart : public testing::TestWithParam<ScriptedCase> {};

// A display that cannot be reached is said once, in one line naming it and in nothing any library says, and
// the program goes on offscreen at once (the keys from /dev/null end it as the end of any script does).
// Redirected keys are characters of the locale: É typed in UTF-8 names the file É.BIN.
TEST_P(ScriptedStart, RunsOffscreenAndSaysOnlyWhatDisplayWasUnreachable) {
  const ScriptedCase& c = GetParam();
  TemporaryDirectory auth;
  write_file(auth / "authority", authority_file());
  std::unique_ptr<VirtualScreen> server;
  std::map<std::string, std::string> environment = {{"XAUTHORITY", "/dev/null"}};
  if (c.display == Reach::refused) {
    KORANDEL_REQUIRE_TOOLS("/usr/bin/Xvfb");
    server = std::make_unique<VirtualScreen>(640, 480, auth / "authority");
    ASSERT_FALSE(server->display.empty()) << "Xvfb did not start";
    environment["DISPLAY"] = server->display;
  } else if (c.display == Reach::absent) {
    environment["DISPLAY"] = absent_display();
  }
  TemporaryDirectory dir;
  for (const char* pattern : {"bars", "dots"}) {
    ASSERT_EQ(run_program_from({korandel_binary(), "pattern", pattern, dir / (pattern[0] == 'b' ? "A.BMP" : "B.BMP")},
                               dir.path, "/dev/null")
                  .status,
              0);
  }
  const ProgramRun run = run_program({korandel_binary()}, dir.path, c.keys, environment, 30);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, c.status) << run.standard_error;
  const std::string expected_start = c.display == Reach::none ? "" : unreachable_line(environment["DISPLAY"]);
  EXPECT_EQ(run.standard_error.substr(0, expected_start.size()), expected_start) << run.standard_error;
  // Nothing else but the program's own report copy (a break, the end of the input) or last word.
  const std::string rest = run.standard_error.substr(std::min(expected_start.size(), run.standard_error.size()));
  EXPECT_TRUE(rest.empty() || rest.starts_with("Entrée hors des limites") || rest.starts_with("conversion terminé"))
      << run.standard_error;
  if (!c.written.empty()) {
    EXPECT_EQ(read_file(dir / c.written).size(), 524288u) << c.written;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, ScriptedStart,
    testing::Values(ScriptedCase{"refusing_display", Reach::refused, "3\n", 0, ""},
                    ScriptedCase{"refusing_display_keys_ended", Reach::refused, "", 62, ""},
                    ScriptedCase{"absent_display", Reach::absent, "3\n", 0, ""},
                    ScriptedCase{"utf8_script", Reach::none, "1\nA.BMP\nB.BMP\nÉ.BIN\n", 0, "É.BIN"}),
    [](const testing::TestParamInfo<ScriptedCase>& param_info) { return std::string(param_info.param.name); });

// What happens in the terminal.
enum class Happening {
  display_refused,     // DISPLAY names a server that turns the program away: 3 typed at the menu
  typed_ahead,         // 3 and Enter typed while the program has not started yet
  typed_as_it_ends,    // a command typed while the program is held (by gdb) on its way out: the shell's
  output_redirected,   // standard output into a file, Ctrl+C typed at the menu: the report is the file's
  terminal_closed,     // the terminal goes away under the menu, with no SIGHUP sent to the program
};

struct TerminalCase {
  const char* name;
  Happening happening;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class TerminalStart : public testing::TestWithParam<TerminalCase> {};

// Waits up to `seconds` for the file `path` to hold something; its content.
std::string wait_for_file(const std::string& path, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (read_file(path).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return read_file(path);
}

TEST_P(TerminalStart, KeepsTheKeysAndEndsAsTheUserMeant) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/tmux", "/usr/bin/Xvfb", "/usr/bin/gdb");
  const TerminalCase& c = GetParam();
  TmuxTerminal terminal(80, 30);
  const std::string& dir = terminal.directory.path;
  switch (c.happening) {
    case Happening::display_refused: {
      write_file(terminal.directory / "authority", authority_file());
      VirtualScreen server(640, 480, terminal.directory / "authority");
      ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
      terminal.start_korandel("DISPLAY=" + server.display + " XAUTHORITY=/dev/null ");
      ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
      terminal.send("3", true);
      terminal.send("Enter");
      ASSERT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
      EXPECT_TRUE(terminal.wait_for("MODES-KEPT")) << terminal.screen();
      // The line stays on the terminal's main screen, above what the shell said after.
      const std::string line = "impossible d'ouvrir l'affichage « " + server.display + " »";
      EXPECT_NE(terminal.screen().find(line), std::string::npos) << terminal.screen();
      break;
    }
    case Happening::typed_ahead:
      terminal.send("sleep 1; " + korandel_binary() + "; echo status=$?", true);
      terminal.send("Enter");
      terminal.send("3", true);
      terminal.send("Enter");
      EXPECT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
      break;
    case Happening::typed_as_it_ends: {
      terminal.start_korandel();
      ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
      const std::string pid = wait_for_file(terminal.directory / "korandel.pid", 10);
      const std::string go_on = terminal.directory / "go-on";
      // The wait is bounded, so that nothing is left waiting when the test fails.
      Background debugger = start_in_background(
          {"/usr/bin/gdb", "-nx", "-batch", "-p", pid.substr(0, pid.find('\n')), "-ex", "break TerminalScreen::close",
           "-ex", "continue", "-ex", "shell timeout 30 sh -c 'while [ ! -e " + go_on + " ]; do sleep 0.05; done'",
           "-ex", "delete", "-ex", "detach"},
          "", terminal.directory / "gdb");
      // gdb's lines that begin with one of `texts`: "Breakpoint 1 at" once set, "Breakpoint 1," or, with
      // several places, "Breakpoint 1.2," once reached.
      auto gdb_says = [&](std::initializer_list<const char*> texts) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
          const std::string out = "\n" + read_file(terminal.directory / "gdb.out");
          for (const char* text : texts) {
            if (out.find("\n" + std::string(text)) != std::string::npos) return true;
          }
          if (!debugger.running() || std::chrono::steady_clock::now() >= until) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      };
      ASSERT_TRUE(gdb_says({"Breakpoint 1 at"})) << read_file(terminal.directory / "gdb.err");
      terminal.send("3", true);
      terminal.send("Enter");
      ASSERT_TRUE(gdb_says({"Breakpoint 1,", "Breakpoint 1."})) << read_file(terminal.directory / "gdb.out");
      // Typed while the program, its last key read, is on its way out: the shell runs it afterwards.
      terminal.send("echo TYPED-$((40 + 2))", true);
      terminal.send("Enter");
      write_file(go_on, "");
      EXPECT_EQ(debugger.wait(30), 0) << read_file(terminal.directory / "gdb.err");
      EXPECT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
      EXPECT_TRUE(terminal.wait_for("TYPED-42")) << terminal.screen();
      break;
    }
    case Happening::output_redirected:
      terminal.send(korandel_binary() + " > dialogue.log; echo status=$?", true);
      terminal.send("Enter");
      ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
      terminal.send("C-c");
      EXPECT_TRUE(terminal.wait_for("status=130")) << terminal.screen();
      EXPECT_NE(read_file(terminal.directory / "dialogue.log").find("*Rupture*"), std::string::npos);
      break;
    case Happening::terminal_closed:
      // The shell ignores SIGHUP and stays, so that nobody sends the program one: it learns of the end from
      // the terminal itself. The program's standard error is its own (an inner shell execs it): the waiting
      // shell's word on a program ended by a signal ("Hangup") goes to the shell's, not into err.txt.
      terminal.send("exec sh -c 'trap \"\" HUP; sh -c \"exec " + korandel_binary() +
                        " 2> err.txt\"; echo $? > status.txt'",
                    true);
      terminal.send("Enter");
      ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
      run_program({"/bin/sh", "-c", "tmux -L " + terminal.socket + " kill-server"}, dir, "", {}, TOOL_DEADLINE_SECONDS);
      EXPECT_EQ(wait_for_file(terminal.directory / "status.txt", 20), "129\n");
      EXPECT_EQ(read_file(terminal.directory / "err.txt"), "");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, TerminalStart,
    testing::Values(TerminalCase{"display_refused", Happening::display_refused},
                    TerminalCase{"typed_ahead", Happening::typed_ahead},
                    TerminalCase{"typed_as_it_ends", Happening::typed_as_it_ends},
                    TerminalCase{"output_redirected", Happening::output_redirected},
                    TerminalCase{"terminal_closed", Happening::terminal_closed}),
    [](const testing::TestParamInfo<TerminalCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
