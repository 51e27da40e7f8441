// The edges of a run that come from outside the dialogue: the window closed, destroyed or interrupted (Xvfb),
// and the terminal interrupted, suspended and continued (tmux), each through the real binary.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/held_display.h"
#include "e2e/run_program.h"
#include "e2e/tmux_terminal.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"
#include "support/gdb_log.h"
#include "support/required_tools.h"

namespace {

// What happens to the window once it shows the menu.
enum class WindowEvent { close_request, destroyed, interrupt, client_killed };

void PrintTo(WindowEvent event, std::ostream* out) {
  *out << (event == WindowEvent::close_request ? "closed"
           : event == WindowEvent::destroyed   ? "destroyed"
           : event == WindowEvent::interrupt   ? "SIGINT"
                                               : "client killed");
}

struct WindowCase {
  const char* name;
  ProgramInput input;
  ProgramOutput output;
  WindowEvent event;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class WindowEnds : public testing::TestWithParam<WindowCase> {};

// Every one ends at once as a break does, 130, with no complaint from the window system (a client killed by the
// window manager, its connection broken, included): the pipe the keys
// would come from stays open and idle, so an end that waited for it would never come.
TEST_P(WindowEnds, EndsAtOnceWithTheBreakStatusAndNoXError) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  const WindowCase& c = GetParam();
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  HeldDisplay held(screen.display);
  ASSERT_NE(held.connection, nullptr);
  // A few runs of each: a request that reaches a window already gone shows only now and then.
  for (int run = 0; run < 3; ++run) {
    TemporaryDirectory dir;
    Background program = start_korandel_on(screen, dir.path, c.output, c.input);
    Comparison shown;
    const std::string window = wait_for_menu(screen, 30, &shown);
    ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");
    switch (c.event) {
      case WindowEvent::close_request: ASSERT_EQ(request_window_close(screen, window), ""); break;
      case WindowEvent::destroyed: ASSERT_EQ(destroy_window(screen, window), ""); break;
      case WindowEvent::interrupt: ASSERT_EQ(kill(program.pid, SIGINT), 0); break;
      case WindowEvent::client_killed: ASSERT_EQ(kill_window_client(screen, window), ""); break;
    }
    EXPECT_EQ(program.wait(20), 130) << read_file(dir / "korandel.err");
    const std::string errors = read_file(dir / "korandel.err");
    EXPECT_NE(errors.find("*Rupture*"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("X connection"), std::string::npos) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowEnds,
    testing::Values(
        WindowCase{"closed_from_a_terminal", ProgramInput::window, ProgramOutput::terminal, WindowEvent::close_request},
        WindowCase{"destroyed", ProgramInput::window, ProgramOutput::file, WindowEvent::destroyed},
        WindowCase{"destroyed_from_a_terminal", ProgramInput::window, ProgramOutput::terminal, WindowEvent::destroyed},
        WindowCase{"closed_with_keys_from_an_idle_pipe", ProgramInput::pipe, ProgramOutput::file,
                   WindowEvent::close_request},
        WindowCase{"destroyed_with_keys_from_an_idle_pipe", ProgramInput::pipe, ProgramOutput::file,
                   WindowEvent::destroyed},
        WindowCase{"interrupted", ProgramInput::window, ProgramOutput::file, WindowEvent::interrupt},
        WindowCase{"client_killed", ProgramInput::window, ProgramOutput::file, WindowEvent::client_killed},
        WindowCase{"interrupted_with_keys_from_an_idle_pipe", ProgramInput::pipe, ProgramOutput::file,
                   WindowEvent::interrupt}),
    [](const testing::TestParamInfo<WindowCase>& param_info) { return std::string(param_info.param.name); });

// A 24-bit BMP of 400 x 288 pixels: a 54-byte header, then the rows; its colours play no part here.
std::string picture_file() {
  std::string bmp(54 + 400 * 288 * 3, '\x40');
  bmp[0] = 'B';
  bmp[1] = 'M';
  return bmp;
}

class WindowDuringBuild : public testing::TestWithParam<WindowEvent> {};

// Closing (or destroying) the window while the build works: the build finishes (the image is whole) and the
// program ends as the user asked, with 130. gdb holds the program at the start of the build's second pass while
// the window goes, so that the build is surely under way.
TEST_P(WindowDuringBuild, TheBuildFinishesThenTheProgramEndsWith130) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS, "/usr/bin/gdb");
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  HeldDisplay held(screen.display);
  TemporaryDirectory dir;
  write_file(dir / "pic.bmp", picture_file());
  Background program = start_korandel_on(screen, dir.path, ProgramOutput::file, ProgramInput::pipe);
  Comparison shown;
  const std::string window = wait_for_menu(screen, 30, &shown);
  ASSERT_FALSE(window.empty()) << "no menu:" << shown.first << read_file(dir / "korandel.err");
  ASSERT_TRUE(program.type("1\npic.bmp\npic.bmp\nout.bin\n"));
  // gdb lets the program go on once the file "window-gone" exists.
  const std::string go_on = dir / "window-gone";
  std::vector<std::string> gdb = {"/usr/bin/gdb", "-nx", "-batch", "-p", std::to_string(program.pid),
                                  "-ex", "break permute_address_lines",
                                  "-ex", "continue",
                                  "-ex", "shell while [ ! -e " + go_on + " ]; do sleep 0.05; done",
                                  "-ex", "delete",
                                  "-ex", "detach"};
  Background debugger = start_on(screen, gdb, "", dir / "gdb");
  bool held_in_build = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !held_in_build && std::chrono::steady_clock::now() < until && debugger.running();) {
    held_in_build = stopped_at_first_breakpoint(read_file(dir / "gdb.out"), "permute_address_lines");
    if (!held_in_build) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(held_in_build) << read_file(dir / "gdb.out") << read_file(dir / "gdb.err");
  if (GetParam() == WindowEvent::destroyed) {
    EXPECT_EQ(destroy_window(screen, window), "");
  } else {
    EXPECT_EQ(request_window_close(screen, window), "");
  }
  write_file(go_on, "");
  EXPECT_EQ(debugger.wait(30), 0) << read_file(dir / "gdb.out") << read_file(dir / "gdb.err");
  EXPECT_EQ(program.wait(60), 130) << read_file(dir / "korandel.err");
  EXPECT_EQ(read_file(dir / "out.bin").size(), 524288u);
  EXPECT_FALSE(file_exists(dir / "inter.bin"));
  EXPECT_EQ(read_file(dir / "korandel.err").find("X Error"), std::string::npos) << read_file(dir / "korandel.err");
}

INSTANTIATE_TEST_SUITE_P(Window, WindowDuringBuild, testing::Values(WindowEvent::close_request, WindowEvent::destroyed),
                         [](const testing::TestParamInfo<WindowEvent>& param_info) {
                           return std::string(param_info.param == WindowEvent::destroyed ? "destroyed" : "closed");
                         });

// How the terminal front end is asked to stop for a while.
enum class Suspension { typed_ctrl_z, tstp_signal };

void PrintTo(Suspension suspension, std::ostream* out) {
  *out << (suspension == Suspension::typed_ctrl_z ? "Ctrl+Z typed" : "SIGTSTP sent");
}

class TerminalSuspension : public testing::TestWithParam<Suspension> {};

// Stopped, the terminal is the shell's again, in its modes of before and on its main screen; after `fg` the
// screen comes back and the dialogue reads its answers as before (Enter ends one).
TEST_P(TerminalSuspension, GivesTheTerminalBackThenTakesItAgainOnFg) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/tmux");
  TmuxTerminal terminal(80, 30);
  terminal.send("stty -g > modes.before; bash -c 'echo $$ > korandel.pid; exec " + korandel_binary() + "'", true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
  if (GetParam() == Suspension::typed_ctrl_z) {
    terminal.send("C-z");
  } else {
    const int pid = std::atoi(read_file(terminal.directory / "korandel.pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
  }
  ASSERT_TRUE(terminal.wait_for("Stopped")) << terminal.screen();
  EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "0");
  terminal.send("stty -g > modes.stopped; cmp -s modes.before modes.stopped && echo STOPPED-MODES-KEPT", true);
  terminal.send("Enter");
  EXPECT_TRUE(terminal.wait_for("STOPPED-MODES-KEPT")) << terminal.screen();

  // What follows korandel's end is typed now, on the same line: typed after its end, it could reach korandel
  // still reading its last answer.
  terminal.send("clear; fg; echo status=$?; stty -g > modes.after; cmp -s modes.before modes.after && echo MODES-KEPT",
                true);
  terminal.send("Enter");
  ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
  EXPECT_EQ(terminal.pane_value("#{alternate_on}"), "1");
  terminal.send("3", true);
  terminal.send("Enter");
  EXPECT_TRUE(terminal.wait_for("status=0")) << terminal.screen();
  EXPECT_TRUE(terminal.wait_for("MODES-KEPT")) << terminal.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSuspension, testing::Values(Suspension::typed_ctrl_z, Suspension::tstp_signal),
                         [](const testing::TestParamInfo<Suspension>& param_info) {
                           return std::string(param_info.param == Suspension::typed_ctrl_z ? "typed_ctrl_z" : "tstp_signal");
                         });

// SIGINT from elsewhere (kill -INT) is the break key in the terminal too: the break report, its key, 130.
TEST(TerminalInterrupt, SigintIsTheBreakKey) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/tmux");
  TmuxTerminal terminal(80, 30);
  terminal.start_korandel();
  ASSERT_TRUE(terminal.wait_for("votre choix")) << terminal.screen();
  const int pid = std::atoi(read_file(terminal.directory / "korandel.pid").c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ASSERT_TRUE(terminal.wait_for("*Rupture*")) << terminal.screen();
  EXPECT_TRUE(terminal.send_until("Space", "status=130")) << terminal.screen();
  EXPECT_TRUE(terminal.wait_for("MODES-KEPT")) << terminal.screen();
}

}  // namespace
