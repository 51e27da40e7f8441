// What a user meets when the build itself fails: a full disk in either pass, an output name that cannot be
// written once pass 1 is done, a read-only inter.bin left behind. The whole dialogue runs on the memory host
// with a fault set up in it; the report shows on the build screen, a key ends the program with the error
// number, and the files stay as far as they got.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <regex>
#include <string>

#include "console/cp850.h"
#include "shell/build_sequence.h"
#include "files/memory_host.h"
#include "support/test_session.h"

namespace {

constexpr size_t IMAGE = 524288;
constexpr size_t PICTURE_FILE = 54 + 400 * 288 * 3;

const std::string FIRST_PROMPT = "entrez le nom du 1er fichier a ouvrir (ou tapez exit):";
const std::string SECOND_PROMPT = "entrez le nom du 2eme fichier a ouvrir (ou tapez exit):";
const std::string OUTPUT_PROMPT = "nom de fichier de sortie: ";

struct FailureCase {
  const char* name;
  std::function<void(MemoryHostFileSystem&)> fault;
  const char* output_name;
  int error;
  const char* error_text;  // code page 850
  std::string progress_row;  // row 7 when the report comes
  int report_row;            // where the report line begins; the key prompt is two rows below its end
  size_t inter_bin_size;     // what pass 1 left
  std::string output_after;  // the output file afterwards ("" when there is none)
};

std::string old_output() { return std::string(3000, 'o'); }

TEST(BuildFailures, TheReportOnTheBuildScreenTheErrorNumberAndTheFilesAsFarAsTheyGot) {
  const FailureCase cases[] = {
      {"a full disk in pass 1, after 1,000 bytes of inter.bin",
       [](MemoryHostFileSystem& host) { host.set_free_space(1000); }, "out.bin", 61, "Disque satur\x82",
       "conversion ( 0 %)", 9, 1000, ""},
      {"a full disk at the first byte of pass 1",
       [](MemoryHostFileSystem& host) { host.fail_next(HostCall::write_at, ENOSPC); }, "out.bin", 61,
       "Disque satur\x82", "conversion", 8, 0, ""},
      {"a full disk in pass 2, after 1,000 bytes of the image: the old image stays",
       [](MemoryHostFileSystem& host) {
         host.add_file("/work/out.bin", old_output());
         host.set_free_space(IMAGE + 1000);
       },
       "out.bin", 61, "Disque satur\x82", "conversion ( 50 %)", 9, IMAGE, old_output()},
      {"a read-only output file",
       [](MemoryHostFileSystem& host) { host.add_file("/work/out.bin", old_output(), 0444); }, "out.bin", 75,
       "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier", "conversion ( 50 %)", 9, IMAGE, old_output()},
      {"a folder in the output name that does not exist", [](MemoryHostFileSystem&) {}, "nodir\\out.bin", 76,
       "Chemin d'acc\x8As introuvable", "conversion ( 50 %)", 9, IMAGE, ""},
      {"a read-only inter.bin left by an earlier build",
       [](MemoryHostFileSystem& host) { host.add_file("/work/inter.bin", std::string(IMAGE, '\x07'), 0444); },
       "out.bin", 75, "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier", "conversion", 8, IMAGE, ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession session;  // interactive: the report asks for a key
    MemoryHostFileSystem host;
    session->files.host = &host;
    host.set_current_directory("/work");
    std::string picture_1(PICTURE_FILE, '\0'), picture_2(PICTURE_FILE, '\0');
    for (size_t i = 0; i < PICTURE_FILE; ++i) {
      picture_1[i] = static_cast<char>(i * 7 % 256);
      picture_2[i] = static_cast<char>(i * 13 % 256);
    }
    host.add_file("/work/a.bmp", picture_1);
    host.add_file("/work/b.bmp", picture_2);
    c.fault(host);
    const std::string inter_before = host.contents("/work/inter.bin");

    session.keys.type(std::string("a.bmp\nb.bmp\n") + c.output_name + "\n").key('k');
    EXPECT_EQ(session.run([](Session& s) { run_build(s); }), c.error);
    EXPECT_TRUE(session.keys.events.empty());  // the key after the report was asked for

    // The build screen stays, with the report below the progress.
    EXPECT_EQ(session.trimmed_row(4), FIRST_PROMPT + "a.bmp");
    EXPECT_EQ(session.trimmed_row(5), SECOND_PROMPT + "b.bmp");
    EXPECT_EQ(session.trimmed_row(6), OUTPUT_PROMPT + c.output_name);
    EXPECT_EQ(session.trimmed_row(7), c.progress_row);
    // The report line: the text, then " dans module VELDRUN  à l'adresse 1A2F:" and 4 digits (43 characters),
    // going on in the next row past column 80.
    const int report_rows = static_cast<int>((std::string(c.error_text).size() + 43 + 79) / 80);
    std::string report_line;
    for (int r = 0; r < report_rows; ++r) report_line += session.row(c.report_row + r);
    report_line.erase(report_line.find_last_not_of(' ') + 1);
    const std::regex report(std::string("^") + c.error_text + " dans module VELDRUN  \x85 l'adresse 1A2F:[0-9A-F]{4}$");
    EXPECT_TRUE(std::regex_match(report_line, report)) << report_line;
    EXPECT_EQ(session.trimmed_row(c.report_row + report_rows), "");
    EXPECT_EQ(session.trimmed_row(c.report_row + report_rows + 1), "Appuyez sur une touche pour retourner au syst\x8Ame");
    EXPECT_NE(session.standard_error().find(cp850_to_utf8(c.error_text)), std::string::npos);

    // inter.bin stays; what pass 1 wrote is the frame from its start: a line of 240 SYNC_BYTE, then 16 BLANK_BYTE.
    ASSERT_TRUE(host.has_file("/work/inter.bin"));
    const std::string inter = host.contents("/work/inter.bin");
    EXPECT_EQ(inter.size(), c.inter_bin_size);
    if (!inter_before.empty() && c.inter_bin_size == inter_before.size() && c.error == 75) {
      EXPECT_EQ(inter, inter_before);  // not one byte of pass 1 reached it
    } else if (inter.size() >= 256) {
      EXPECT_EQ(inter.substr(0, 240), std::string(240, '\x80'));
      EXPECT_EQ(inter.substr(240, 16), std::string(16, '\xC0'));
    }
    if (c.inter_bin_size == IMAGE && inter_before.empty()) {
      EXPECT_EQ(inter.substr(320000), std::string(IMAGE - 320000, '\x40'));  // pass 1 was complete
    }

    EXPECT_EQ(host.contents(c.error == 76 ? "/work/nodir/out.bin" : "/work/out.bin"), c.output_after);
    EXPECT_EQ(host.open_handle_count(), 0u);
  }
}

// A screen on which someone goes on typing as soon as the report's key prompt shows: every refresh of the screen
// from then on (the report refreshes it all through its pause) presses a key.
struct ImpatientScreen : OffscreenDisplay {
  Session* session = nullptr;
  int pressed = 0;
  void refresh() override {
    if (session->console.surface.cells[10 * 80] != 'A' || session->console.surface.cells[10 * 80 + 1] != 'p') return;
    press_key(session->keyboard, 'p');
    ++pressed;
  }
};

TEST(BuildFailures, KeysPressedDuringTheReportsPauseDoNotAnswerItsPrompt) {
  TestSession session;
  ImpatientScreen screen;
  screen.session = session.session.get();
  session->console.display = &screen;
  set_graphics_screen(session->console);
  MemoryHostFileSystem host;
  session->files.host = &host;
  host.set_current_directory("/work");
  host.add_file("/work/a.bmp", std::string(PICTURE_FILE, '\0'));
  host.set_free_space(1000);
  session.keys.type("a.bmp\na.bmp\nout.bin\n").key('k');
  EXPECT_EQ(session.run([](Session& s) { run_build(s); }), 61);
  EXPECT_EQ(session.trimmed_row(11), "Appuyez sur une touche pour retourner au syst\x8Ame");
  EXPECT_GT(screen.pressed, 0);                // keys came during the pause
  EXPECT_TRUE(session.keys.events.empty());  // and only the key after it ended the wait
}

}  // namespace
