/*
 * Tests the menu's build dialogue on an in-memory host: each Dialogue is a fresh session whose
 * typed keys answer the prompts, and the tests check the screen rows, the names kept in the
 * BuildState, the files left on the host and the exit status the session returns. The first group
 * walks the prompts: the exit word, refused answers, the output name and a name that cannot be
 * created. The second group feeds real 24-bit pictures through the whole dialogue and compares the
 * written image with a precomputed digest and with build_image.
 */
#include "shell/build_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/cp850.h"
#include "eprom/image.h"
#include "files/memory_host.h"
#include "pictures/test_patterns.h"
#include "support/golden_image.h"
#include "support/sha256.h"
#include "support/test_session.h"
#include "support/varied_picture.h"

namespace {

const std::string FIRST_PROMPT = "entrez le nom du 1er fichier a ouvrir (ou tapez exit):";
const std::string SECOND_PROMPT = "entrez le nom du 2eme fichier a ouvrir (ou tapez exit):";
const std::string OUTPUT_PROMPT = "nom de fichier de sortie: ";

// One run of the build dialogue on the memory host, with two pictures a.bmp and b.bmp and a short file s.bmp,
// in a session of its own: a program that has ended is never run again.
struct Dialogue {
  // Each test builds its own Dialogue, so no session is reused after the program inside it has
  // ended.
  TestSession session;
  MemoryHostFileSystem host;
  BuildState state;
  bool returned = false;

  Dialogue() {
    session->files.host = &host;
    session->keyboard.nobody_at_keyboard = true;  // no key prompt after a report
    host.set_current_directory("/work");
    // The pictures carry 54-byte and 138-byte headers, and s.bmp is one byte short of a picture's
    // data, so the intake refuses s.bmp.
    host.add_file("/work/a.bmp", std::string(PICTURE_BYTES + 54, '\xFF'));
    host.add_file("/work/b.bmp", std::string(PICTURE_BYTES + 138, '\0'));
    host.add_file("/work/s.bmp", std::string(PICTURE_BYTES - 1, '\0'));
  }
  // Returns the status session.run reports; `returned` becomes true only when run_build comes
  // back, so it stays false when a complete build ends the program.
  int run(std::string_view keys) {
    session.keys.type(keys);
    return session.run([this](Session& s) {
      run_build(s, state);
      returned = true;
    });
  }
};

struct BuildSequenceTest : testing::Test, Dialogue {};

TEST_F(BuildSequenceTest, ExplainsAndAsksForTheFirstPicture) {
  EXPECT_EQ(run("exit\n"), 0);
  EXPECT_TRUE(returned);
  EXPECT_EQ(session.trimmed_row(1), "les 2 images sont au format BMP 24 bits et de dimensions 400*288 pixels");
  EXPECT_EQ(session.trimmed_row(2), "les 2 images sont ramen\x82" "es automatiquement a 8 couleurs...");
  EXPECT_EQ(session.trimmed_row(3), "il est conseill\x82 de pr\x82visualiser les images(tapez exit)");
  EXPECT_EQ(session.trimmed_row(4), FIRST_PROMPT + "exit");
  EXPECT_EQ(session.trimmed_row(5), "");
}

TEST(BuildDialogue, TheExitWordAtEitherPictureReturnsToTheMenu) {
  // The exit word is recognised whatever its case and with blanks around it.
  for (const char* word : {"exit", "Exit", "EXIT", "  eXiT  "}) {
    SCOPED_TRACE(word);
    {
      Dialogue first;
      EXPECT_EQ(first.run(std::string(word) + "\n"), 0);
      EXPECT_TRUE(first.returned);
      EXPECT_TRUE(first.session->files.open_files.empty());
    }
    Dialogue second;
    bool file_1_open = false;
    // The second half answers the first prompt with a valid picture, so the exit word comes at the
    // second prompt.
    second.session.keys.type("a.bmp\n" + std::string(word) + "\n");
    EXPECT_EQ(second.session.run([&](Session& s) {
      run_build(s, second.state);
      second.returned = true;
      // Picture 1 is still open, and it is the only open file, at the moment run_build returns.
      file_1_open = s.files.open_files.count(1) == 1 && s.files.open_files.size() == 1;
    }), 0);
    EXPECT_TRUE(second.returned);
    EXPECT_TRUE(file_1_open);  // the menu closes it
    std::string expected = SECOND_PROMPT + word;
    // trimmed_row drops trailing blanks, so the expectation drops them too: "  eXiT  " is expected
    // as the prompt followed by "  eXiT".
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(second.session.trimmed_row(5), expected);
  }
}

TEST_F(BuildSequenceTest, AnEmptyOrRejectedFirstAnswerDrawsTheWholeScreenAgain) {
  // An empty answer, a short file and a missing file each redraw the explanation, so the last
  // prompt is still on row 4.
  EXPECT_EQ(run("\ns.bmp\nmissing.bmp\nexit\n"), 0);
  EXPECT_EQ(session.trimmed_row(4), FIRST_PROMPT + "exit");
  EXPECT_EQ(session.trimmed_row(5), "");
  EXPECT_EQ(host.contents("/work/s.bmp").size(), static_cast<size_t>(PICTURE_BYTES - 1));  // left on disk
  EXPECT_FALSE(host.has_file("/work/missing.bmp"));
  // The refused answers are still stored: picture_1_name holds the last one typed, the exit word.
  EXPECT_EQ(state.picture_1_name, "exit");
}

TEST_F(BuildSequenceTest, ARejectedSecondAnswerIsAskedAgainOnRowFiveWithItsStartBlanked) {
  // 17 characters: the first 15 are blanked, the last two stay beyond column 70.
  EXPECT_EQ(run("a.bmp\n././././././s.bmp\n\nexit\n"), 0);
  EXPECT_TRUE(returned);
  // The prompt is 55 characters and the answer starts at column 56. "exit" fills columns 56 to 59,
  // the blanks run from 60 to 70 (11 of them), and columns 71 and 72 keep "mp" from the refused
  // 17-character answer, 72 characters in all.
  EXPECT_EQ(session.row(5).substr(0, 72), SECOND_PROMPT + "exit" + std::string(11, ' ') + "mp");
  EXPECT_EQ(session.trimmed_row(6), "");
  EXPECT_EQ(host.contents("/work/s.bmp").size(), static_cast<size_t>(PICTURE_BYTES - 1));
}

TEST_F(BuildSequenceTest, ACompleteBuildWithAnOutputNameAskedTwice) {
  // The empty output answer is asked again. The build then runs to the end of the program, so
  // run_build never returns.
  EXPECT_EQ(run("a.bmp\nb.bmp\n\nout.bin\n"), 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(state.picture_1_name, "a.bmp");
  EXPECT_EQ(state.picture_2_name, "b.bmp");
  EXPECT_EQ(state.output_name, "out.bin");
  EXPECT_EQ(session.trimmed_row(4), FIRST_PROMPT + "a.bmp");
  EXPECT_EQ(session.trimmed_row(5), SECOND_PROMPT + "b.bmp");
  // The row holds the output prompt with its trailing blank trimmed, because the repeated answer
  // was written further down.
  EXPECT_EQ(session.trimmed_row(6), OUTPUT_PROMPT.substr(0, OUTPUT_PROMPT.size() - 1));
  // "conversion ", the completion text over the progress, and the end of the repeated prompt's answer.
  EXPECT_EQ(session.trimmed_row(7), cp850("conversion conversion terminé...n"));
  // The counter ends one past PROGRESS_TOTAL after both passes.
  EXPECT_EQ(state.byte_counter, PROGRESS_TOTAL + 1);
  EXPECT_EQ(host.contents("/work/out.bin").size(), static_cast<size_t>(IMAGE_BYTES));
  // The intermediate file is gone and no file stays open once the second pass is done.
  EXPECT_FALSE(host.has_file("/work/inter.bin"));
  EXPECT_TRUE(session->files.open_files.empty());
}

TEST_F(BuildSequenceTest, TheExitWordIsAnOrdinaryOutputName) {
  // At the output prompt "exit" is only a name, so the build goes on and writes a file called
  // exit.
  EXPECT_EQ(run("a.bmp\na.bmp\nexit\n"), 0);
  EXPECT_EQ(host.contents("/work/exit").size(), static_cast<size_t>(IMAGE_BYTES));
  EXPECT_EQ(session.trimmed_row(7), cp850("conversion conversion terminé..."));
}

TEST_F(BuildSequenceTest, AnOutputNamingAPictureIsRefusedAsTheLineInputRefusesAnAnswer) {
  // "B.BMP" matches the open b.bmp despite its case, so it is refused and asked again.
  EXPECT_EQ(run("a.bmp\nb.bmp\nB.BMP\nout.bin\n"), 0);
  EXPECT_EQ(host.contents("/work/b.bmp"), std::string(PICTURE_BYTES + 138, '\0'));
  EXPECT_EQ(host.contents("/work/out.bin").size(), static_cast<size_t>(IMAGE_BYTES));
  EXPECT_EQ(session.trimmed_row(6), OUTPUT_PROMPT + "B.BMP");
  // The row the refusal leaves empty takes the progress, as after any refusal.
  EXPECT_EQ(session.trimmed_row(7), cp850("conversion conversion terminé..."));
  // Rows 8 and 9 hold the refusal text; the next prompt follows on row 10.
  EXPECT_EQ(session.trimmed_row(8), cp850("Fichier déjà ouvert"));
  EXPECT_EQ(session.trimmed_row(9), cp850("Recommencer depuis le début"));
  EXPECT_EQ(session.trimmed_row(10), OUTPUT_PROMPT + "out.bin");
}

TEST(BuildDialogue, AnOutputNameThatCannotBeCreatedEndsOnlyAfterPassOne) {
  // Each name is paired with the exit status its run is expected to end with.
  const std::pair<const char*, int> cases[] = {{"INTER.BIN", 55}, {".\\inter.bin", 55}, {"my+pic.bin", 64}};
  for (auto [name, error] : cases) {
    SCOPED_TRACE(name);
    Dialogue dialogue;
    EXPECT_EQ(dialogue.run(std::string("a.bmp\nb.bmp\n") + name + "\n"), error);
    // The first pass ran in full: its counter and the intermediate file's size are checked, and
    // the progress row shows half done.
    EXPECT_EQ(dialogue.state.byte_counter, 524289);
    EXPECT_EQ(dialogue.host.contents("/work/inter.bin").size(), 524288u);
    EXPECT_EQ(dialogue.session.trimmed_row(7), "conversion ( 50 %)");
  }
}

TEST_F(BuildSequenceTest, PromptsKeepTheirRowsAfterARefusalInsideTheLineInput) {
  // "a,b" is refused inside the line input, which asks again without moving the prompt rows;
  // "exit" then serves as the output name.
  EXPECT_EQ(run("a,b\na.bmp\nb.bmp\nexit\n"), 0);
  EXPECT_EQ(session.trimmed_row(4), FIRST_PROMPT + "a,b");
  EXPECT_EQ(session.row(5).substr(0, SECOND_PROMPT.size()), SECOND_PROMPT);
  EXPECT_EQ(session.row(6).substr(0, OUTPUT_PROMPT.size()), OUTPUT_PROMPT);
  EXPECT_EQ(session.row(7).substr(0, 11), "conversion ");
  EXPECT_EQ(host.contents("/work/exit").size(), static_cast<size_t>(IMAGE_BYTES));
}

}  // namespace

namespace {

// The picture as a file the dialogue reads: a header, then the rows from the bottom, blue, green, red.
std::string picture_file(const Picture& picture, size_t header_bytes) {
  // The header is only filler bytes. The rows are written without padding, from the bottom row up,
  // each pixel as blue, green, red.
  std::string bytes(header_bytes, 'h');
  for (int row = PICTURE_HEIGHT - 1; row >= 0; --row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      const Rgb& pixel = picture.at(column, row);
      bytes += {static_cast<char>(pixel.blue), static_cast<char>(pixel.green), static_cast<char>(pixel.red)};
    }
  }
  return bytes;
}

// The image the dialogue's two passes write from two picture files, the second with a header of its own size.
std::string image_of_dialogue(const Picture& first, const Picture& second, size_t second_header_bytes) {
  // A session and host of its own, so this helper can be called several times in one test.
  TestSession session;
  MemoryHostFileSystem host;
  session->files.host = &host;
  session->keyboard.nobody_at_keyboard = true;
  host.set_current_directory("/work");
  host.add_file("/work/a.bmp", picture_file(first, 54));
  host.add_file("/work/b.bmp", picture_file(second, second_header_bytes));
  session.keys.type("a.bmp\nb.bmp\nout.bin\n");
  // The status is checked with EXPECT rather than ASSERT, so a failed run still returns whatever
  // out.bin holds (empty if it is missing).
  EXPECT_EQ(session.run([](Session& s) { run_build(s); }), 0);
  return host.contents("/work/out.bin");
}

// The dialogue's two passes over the bars and the crosshatch as 24-bit BMP files give the image whose digest was
// worked out without korandel (tools/golden_image.py).
TEST(BuildDialogue, TheBarsAndCrosshatchGiveTheImageWorkedOutIndependently) {
  Picture bars, crosshatch;
  ASSERT_TRUE(make_test_pattern("bars", bars));
  ASSERT_TRUE(make_test_pattern("crosshatch", crosshatch));
  // Picture 2 gets a plain 54-byte header here.
  const std::string image = image_of_dialogue(bars, crosshatch, 54);
  ASSERT_EQ(image.size(), 524288u);
  EXPECT_EQ(sha256_hex({reinterpret_cast<const uint8_t*>(image.data()), image.size()}), BARS_CROSSHATCH_IMAGE_SHA256);
}

TEST(BuildImage, GivesTheBytesOfTheDialoguesTwoPasses) {
  const Picture picture_1 = varied_picture(1), picture_2 = varied_picture(2);
  // The 138-byte header on the second picture checks that the dialogue's reading does not depend
  // on the header's length.
  const std::string dialogue = image_of_dialogue(picture_1, picture_2, 138);
  const ImageBytes image = build_image(picture_1, picture_2);
  ASSERT_EQ(dialogue.size(), image.size());
  // Byte for byte, the dialogue's output must equal the image built straight from the pictures in
  // memory.
  EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(dialogue.data())));
}

}  // namespace
