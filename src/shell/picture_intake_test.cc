/*
 * Tests ask_picture_file against an in-memory host file system whose working directory is /work,
 * typing each answer with a newline into the session's keyboard just before the call. Each test
 * checks the returned IntakeResult together with what the host records: calls to open, create and
 * remove, which files exist and what they hold, and which file numbers stay in the session's
 * open-file table. Answers are typed in lower case while files are added in upper case, so the
 * tests rely on the file services finding a name whatever its case.
 */
#include "shell/picture_intake.h"

#include <gtest/gtest.h>

#include "files/memory_host.h"
#include "support/test_session.h"

namespace {

// The shortest length the intake accepts; the tests probe it exactly and one byte below.
constexpr size_t PICTURE_AREA = 345600;
const char* const PROMPT = "entrez le nom du fichier a ouvrir (ou tapez exit):";

// A fresh session and host for each test; `name` keeps the last answer across the calls of one
// test.
struct IntakeTest : testing::Test {
  TestSession t;
  MemoryHostFileSystem host;
  std::string name;

  // Points the session's file services at the memory host, so every open and create lands there
  // and can be counted.
  IntakeTest() {
    host.set_current_directory("/work");
    t->files.host = &host;
  }

  // The defaults are file number 1 with every open file closed on rejection; the calls for a
  // second picture pass 2 and CLOSE_THIS_FILE.
  IntakeResult answer(const std::string& typed, int file_number = 1, CloseScope scope = CLOSE_ALL_FILES) {
    t.keys.type(typed + "\n");
    return ask_picture_file(*t, PROMPT, file_number, scope, name);
  }
};

TEST_F(IntakeTest, ExitWordInAnyCaseTouchesNoFile) {
  for (const char* typed : {"exit", "EXIT", "Exit", "  eXiT  "}) {
    EXPECT_EQ(answer(typed), INTAKE_EXIT) << typed;
  }
  // After the loop `name` holds the last answer trimmed of its spaces but in its typed case; only
  // the comparison with the exit word is made in upper case.
  EXPECT_EQ(name, "eXiT");
  // The exit word is decided before any file service is called.
  EXPECT_EQ(host.call_count(HostCall::open), 0);
  EXPECT_EQ(host.call_count(HostCall::create), 0);
}

TEST_F(IntakeTest, EmptyAnswerAndMissingNameAskAgainAndCreateNothing) {
  EXPECT_EQ(answer("   "), INTAKE_RETRY);
  // Only the whole answer is compared with the exit word, so a name that merely starts with it is
  // treated as a file name.
  EXPECT_EQ(answer("exit.bmp"), INTAKE_RETRY);  // an ordinary name, which happens not to exist
  EXPECT_EQ(name, "exit.bmp");
  EXPECT_FALSE(host.has_file("/work/exit.bmp"));
  EXPECT_EQ(host.call_count(HostCall::create), 0);
  EXPECT_EQ(host.call_count(HostCall::remove), 0);
  EXPECT_TRUE(t->files.open_files.empty());
}

TEST_F(IntakeTest, ShortFilesEmptyOrNotAreClosedAndLeftOnDisk) {
  // Mode 0444 makes the file read-only, so an attempt to delete it would show; the check below
  // also requires that it still exists.
  host.add_file("/work/EMPTY.BMP", "", 0444);  // read-only too: nothing may try to delete it
  host.add_file("/work/SHORT.BMP", std::string(PICTURE_AREA - 1, 'x'));
  EXPECT_EQ(answer("empty.bmp"), INTAKE_RETRY);
  EXPECT_EQ(answer("short.bmp"), INTAKE_RETRY);
  EXPECT_TRUE(host.has_file("/work/EMPTY.BMP"));
  EXPECT_EQ(host.contents("/work/SHORT.BMP").size(), PICTURE_AREA - 1);
  EXPECT_TRUE(t->files.open_files.empty());
  // Both the session's table and the host's handles must be empty: a rejected file has to be
  // closed, not only dropped from the table.
  EXPECT_EQ(host.open_handle_count(), 0u);
}

TEST_F(IntakeTest, FileOfThePixelAreaOrLongerIsAcceptedAndStaysOpen) {
  host.add_file("/work/RAW.BIN", std::string(PICTURE_AREA, '\0'));
  // Longer than the pixel area is accepted too; here the area plus 54 bytes.
  host.add_file("/work/PIC.BMP", std::string(PICTURE_AREA + 54, '\0'));
  EXPECT_EQ(answer("raw.bin", 1), INTAKE_ACCEPTED);
  EXPECT_EQ(answer("pic.bmp", 2, CLOSE_THIS_FILE), INTAKE_ACCEPTED);
  EXPECT_EQ(t->files.open_files.size(), 2u);
}

TEST_F(IntakeTest, SameNameForBothPicturesIsAcceptedTwice) {
  host.add_file("/work/PIC.BMP", std::string(PICTURE_AREA, '\0'));
  EXPECT_EQ(answer("pic.bmp", 1), INTAKE_ACCEPTED);
  EXPECT_EQ(answer("PIC.BMP", 2, CLOSE_THIS_FILE), INTAKE_ACCEPTED);
}

// CLOSE_THIS_FILE lets go only of file number 2 and keeps number 1 open; CLOSE_ALL_FILES
// afterwards empties the table, number 1 included.
TEST_F(IntakeTest, RejectedSecondPictureLeavesTheFirstOpenRejectedFirstLeavesNone) {
  host.add_file("/work/PIC.BMP", std::string(PICTURE_AREA, '\0'));
  host.add_file("/work/SHORT.BMP", "tiny");
  ASSERT_EQ(answer("pic.bmp", 1), INTAKE_ACCEPTED);
  EXPECT_EQ(answer("short.bmp", 2, CLOSE_THIS_FILE), INTAKE_RETRY);
  EXPECT_EQ(t->files.open_files.count(1), 1u);
  EXPECT_EQ(t->files.open_files.count(2), 0u);
  EXPECT_EQ(answer("short.bmp", 2, CLOSE_ALL_FILES), INTAKE_RETRY);
  EXPECT_TRUE(t->files.open_files.empty());
}

TEST_F(IntakeTest, NamesTheFileServicesRefuseEndTheProgram) {
  // Each refused name with the error number that the FatalError must carry.
  const std::pair<const char*, int> cases[] = {
      {"my+pic.bmp", ERROR_BAD_FILE_NAME},
      {"picture123.bmp", ERROR_BAD_FILE_NAME},
      {".bmp", ERROR_BAD_FILE_NAME},
      {"nodir\\pic.bmp", ERROR_PATH_NOT_FOUND},
      {"D:pic.bmp", ERROR_DEVICE_UNAVAILABLE},
  };
  for (auto [typed, error] : cases) {
    try {
      answer(typed);
      // Reached only if the call returned instead of throwing.
      ADD_FAILURE() << typed;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.error_number, error) << typed;
    }
  }
  EXPECT_EQ(host.call_count(HostCall::create), 0);
}

TEST_F(IntakeTest, AnswerIsReadAtTheCursorWithoutQuestionMark) {
  // Puts the cursor on row 3, the row read back below, where the prompt must be followed directly
  // by the echoed answer.
  move_cursor(t->console, 3, 1);
  answer("x.bmp");
  EXPECT_EQ(t.trimmed_row(3), std::string(PROMPT) + "x.bmp");
}

}  // namespace
