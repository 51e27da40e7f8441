// korandel pattern through the real binary: patterns written by one command, built by the dialogue, checked by
// verify and decoded back; no display, no terminal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.h"
#include "support/golden_image.h"
#include "support/sha256.h"

namespace {

// IMAGE is the size of the dialogue's output file; PICTURE_FILE is a 54-byte BMP header plus 400 x
// 288 pixels at 3 bytes each: 54 + 345600 = 345654.
constexpr size_t IMAGE = 524288, PICTURE_FILE = 54 + 400 * 3 * 288;

// Each test gets a fresh temporary directory, which is also the working directory of every run.
struct PatternCommandLine : testing::Test {
  TemporaryDirectory dir;
  ProgramRun korandel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Standard input is /dev/null, so no command can wait on the keyboard, and LC_ALL C.UTF-8
    // gives the UTF-8 spellings that the expected messages use.
    return run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  }
  void write_pattern(const std::string& name, const std::string& file) {
    // A pattern command must succeed in silence and write a picture of exactly PICTURE_FILE bytes.
    const ProgramRun run = korandel({"pattern", name, file});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output + run.standard_error, "");
    ASSERT_EQ(read_file(dir / file).size(), PICTURE_FILE) << file;
  }
};

TEST_F(PatternCommandLine, PatternsBuiltByTheDialogueVerifyAndDecodeBackToThemselves) {
  write_pattern("bars", "B.BMP");
  write_pattern("crosshatch", "C.BMP");
  // The dialogue answers choice 1, then the two pattern files, then the name of the output image.
  const ProgramRun dialogue = run_korandel(dir.path, "1\nB.BMP\nC.BMP\nOUT.BIN\n");
  ASSERT_EQ(dialogue.status, 0) << dialogue.standard_output << dialogue.standard_error;
  const std::string image = read_file(dir / "OUT.BIN");
  ASSERT_EQ(image.size(), IMAGE);
  // The digest worked out without korandel, by tools/golden_image.py.
  EXPECT_EQ(sha256_hex({reinterpret_cast<const uint8_t*>(image.data()), image.size()}), BARS_CROSSHATCH_IMAGE_SHA256);

  // verify takes the same two patterns and the image, and reports the byte count and checksums on
  // standard output.
  const ProgramRun verify = korandel({"verify", "B.BMP", "C.BMP", "OUT.BIN"});
  EXPECT_EQ(verify.status, 0) << verify.standard_output << verify.standard_error;
  // The checksums of this image as Python's sum() and zlib.crc32 give them over the file.
  EXPECT_EQ(verify.standard_output,
            "OUT.BIN : 524288 octets identiques ; somme : 0x04A82DA2 (16 bits : 0x2DA2), CRC-32 : 0xFDACAA0A\n");
  EXPECT_EQ(verify.standard_error, "");

  // decode runs the other way, from the image back to two BMP files.
  const ProgramRun decode = korandel({"decode", "OUT.BIN", "D1.BMP", "D2.BMP"});
  EXPECT_EQ(decode.status, 0) << decode.standard_error;
  EXPECT_EQ(decode.standard_output, "OUT.BIN : trame conforme\n");
  // The decoded pictures are the patterns file for file: every shown row comes back from the image, and the
  // bottom row, which the frame does not carry, is black in a pattern as decode writes it.
  EXPECT_TRUE(read_file(dir / "D1.BMP") == read_file(dir / "B.BMP"));
  EXPECT_TRUE(read_file(dir / "D2.BMP") == read_file(dir / "C.BMP"));
}

TEST_F(PatternCommandLine, ListGivesEveryPatternInTheLocalesCharacterSet) {
  const ProgramRun list = korandel({"pattern", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.standard_error, "");
  std::istringstream lines(list.standard_output);
  std::vector<std::string> names;
  // Only the first word of each line, the pattern's name, is kept, so the order of the list is
  // checked while the descriptions are not.
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"bars", "crosshatch", "dots", "checkerboard", "circle", "card",
                                              "gratings", "window", "safe-areas", "red", "green", "blue", "white",
                                              "black"}));
  // Names are padded to a fixed column before the description, so this finds the whole line for
  // "red".
  EXPECT_NE(list.standard_output.find("\nred           champ rouge uni (pureté)\n"), std::string::npos);
  // In the C locale the descriptions are spelt in ASCII.
  const ProgramRun plain =
      run_program_from({korandel_binary(), "pattern", "--list"}, dir.path, "/dev/null", {{"LC_ALL", "C"}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.standard_output.find("\nred           champ rouge uni (purete)\n"), std::string::npos)
      << plain.standard_output;
}

TEST_F(PatternCommandLine, TheCardTakesACaptionAndRefusalsLeaveTheTargetAlone) {
  write_pattern("card", "PLAIN.BMP");
  // The caption must change the picture, so the result differs from the card written without
  // --text.
  const ProgramRun caption = korandel({"pattern", "card", "CALL.BMP", "--text", "F6ABC  JO10"});
  ASSERT_EQ(caption.status, 0) << caption.standard_error;
  EXPECT_EQ(caption.standard_output + caption.standard_error, "");
  ASSERT_EQ(read_file(dir / "CALL.BMP").size(), PICTURE_FILE);
  EXPECT_NE(read_file(dir / "CALL.BMP"), read_file(dir / "PLAIN.BMP"));

  // Every refusal below targets this file, and its content must come through unchanged.
  write_file(dir / "OLD.BMP", "an older picture");
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"pattern", "plaid", "OLD.BMP"}, "korandel : mire inconnue « plaid » (voir korandel pattern --list)"},
      {{"pattern", "bars", "OLD.BMP", "--text", "F6ABC"}, "korandel : la mire « bars » ne prend pas --text"},
      {{"pattern", "card", "OLD.BMP", "--text", "A", "--text=B"}, "korandel : option donnée deux fois « --text »"},
      {{"pattern", "card", "OLD.BMP", "--text"}, "korandel : --text attend un texte"},
      {{"pattern", "card", "OLD.BMP", "--text", std::string(26, 'W')},
       "korandel : --text : 26 caractères, la mire « card » en montre au plus 25"},
      {{"pattern", "card", "OLD.BMP", "--text", "F6ABC ✓"},
       "korandel : --text : « ✓ » n'est pas un caractère de la page de codes 850"},
      {{"pattern", "card", "OLD.BMP", "--text", "F6ABC\tJO10"},
       "korandel : --text : un caractère de commande (tabulation, saut de ligne...) ne se dessine pas"},
      {{"pattern", "--list", "--text", "F6ABC"}, "korandel : pattern --list ne prend pas d'argument"},
  };
  // Each case expects status 2, nothing on standard output, and exactly the message followed by
  // the help hint on standard error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const ProgramRun run = korandel(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, c.problem + "\nEssayez « korandel --help ».\n");
    EXPECT_EQ(read_file(dir / "OLD.BMP"), "an older picture");
  }
}

TEST_F(PatternCommandLine, UnwritableAndShortCommands) {
  // The directory "none" does not exist, so the write fails with status 2 and a message naming the
  // path.
  const ProgramRun unwritable = korandel({"pattern", "bars", "none/P.BMP"});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.standard_error, "none/P.BMP : écriture impossible : dossier introuvable\n");
  // With one argument the command reports the count it was given and points to --help.
  const ProgramRun usage = korandel({"pattern", "bars"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.standard_error,
            "korandel : pattern : une mire et un fichier attendus, 1 argument donné\nEssayez « korandel --help ».\n");
  // Neither command leaves a P.BMP in the working directory.
  EXPECT_FALSE(file_exists(dir / "P.BMP"));
}

}  // namespace
