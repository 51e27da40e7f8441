// korandel build, verify and decode through the real binary, with pictures made by ImageMagick: no display, no
// terminal, standard input empty.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_program.h"

// posix_spawn takes the environment as an argument, and the process environment is reached through
// this POSIX variable, which the program must declare itself; start_korandel passes it so the
// child inherits the test's own variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string CONVERT = "/usr/bin/convert";
// Size in bytes that every built image must have; the verify and decode reports below give the
// same count, "sur 524288".
constexpr size_t IMAGE = 524288;
// The line of checksums after the image's name.
const std::string CHECKSUMS = " : somme : 0x[0-9A-F]{8} \\(16 bits : 0x[0-9A-F]{4}\\), CRC-32 : 0x[0-9A-F]{8}";

// Lists only the top level of `directory`, by file name. Tests compare the set before and after a
// run to show that nothing was added, removed or left behind.
std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// The checksums of a file as a programmer shows them, worked out apart from korandel: the byte sum here, the
// CRC-32 from the trailer gzip writes (its CRC-32 of the input, little-endian, before the input's length).
std::string checksums_of(const std::string& path) {
  // The sum is held in a uint32_t, so it wraps modulo 2^32, and its low 16 bits form the "16 bits"
  // value printed below.
  const std::string bytes = read_file(path);
  uint32_t sum = 0;
  for (const char byte : bytes) sum += static_cast<uint8_t>(byte);
  const ProgramRun gzip = run_program({"/bin/gzip", "-c", path}, "/", "", {}, TOOL_DEADLINE_SECONDS);
  EXPECT_EQ(gzip.status, 0);
  // A gzip stream ends with 8 bytes: the CRC-32 of the input, then the input length. Taking 4
  // bytes starting 8 from the end gives the CRC alone.
  const std::string trailer = gzip.standard_output.substr(gzip.standard_output.size() - 8, 4);
  uint32_t crc = 0;
  // Rebuilds the little-endian value by starting at the last byte and shifting left before each
  // OR. For example, trailer bytes 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) crc = crc << 8 | static_cast<uint8_t>(trailer[static_cast<size_t>(i)]);
  char text[80];
  // The widest text is 58 characters, so 80 leaves room. %08X and %04X produce the same
  // upper-case, zero-padded digits that the CHECKSUMS pattern expects.
  std::snprintf(text, sizeof text, "somme : 0x%08X (16 bits : 0x%04X), CRC-32 : 0x%08X", sum, sum & 0xFFFF, crc);
  return text;
}

// Two upper-case hex digits, the form verify uses for its "attendu" and "lu" values (for example
// 80 and 00).
std::string hex2(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// The pictures, made once: "narrow" a gradient (black at the top left) as a 24-bit BMP, as PNG and as a 32-bit
// BMP whose alpha is half transparent; "wide" a plasma as ImageMagick's default 24-bit BMP; "w401" one pixel too
// wide.
struct CommandLine : testing::Test {
  // Shared by every test in the suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
  // Tests never write here; each one works on copies in its own `dir`.
  static inline TemporaryDirectory* pictures = nullptr;

  static void make(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {CONVERT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = run_program(argv, pictures->path, "");
    // An assertion failing inside this helper only ends this call. SetUpTestSuite then carries on,
    // and the size checks at its end report the missing or wrong file.
    ASSERT_EQ(run.status, 0) << run.standard_error;
  }
  static void SetUpTestSuite() {
    pictures = new TemporaryDirectory;
    ASSERT_TRUE(fs::exists(CONVERT)) << CONVERT << " (Debian package imagemagick) is needed";
    // Red follows the column (i/w) and green the row (j/h), so the top left pixel is black.
    // bmp:format=bmp3 asks for the 24-bit BMP that the size check below expects.
    make({"-size", "400x288", "xc:black", "-channel", "R", "-fx", "i/w", "-channel", "G", "-fx", "j/h", "-channel",
          "B", "-fx", "((i*7+j*3)%11)/10", "+channel", "-type", "TrueColor", "-define", "bmp:format=bmp3",
          "narrow.bmp"});
    // The same pixels stored as PNG, so that a build from them can be compared byte for byte with
    // a build from the BMP.
    make({"narrow.bmp", "narrow.png"});
    // Alpha is set to 50% on every pixel and stored as a 32-bit BMP. The first test expects the
    // build to ignore that alpha.
    make({"narrow.bmp", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "-define",
          "bmp:format=bmp4", "narrow32.bmp"});
    // A fixed seed makes the plasma the same on every run, so images built from it can be compared
    // between tests.
    make({"-seed", "7", "-size", "400x288", "plasma:fractal", "-type", "TrueColor", "wide.bmp"});
    make({"-size", "401x288", "xc:white", "w401.png"});
    // 345654 is a 54-byte header plus 400 × 288 × 3 bytes of pixels, which is 345600. wide.bmp
    // carries 138 header bytes beside the same 345600.
    ASSERT_EQ(fs::file_size(*pictures / "narrow.bmp"), 345654u);
    ASSERT_EQ(fs::file_size(*pictures / "wide.bmp"), 345738u);
    ASSERT_EQ(fs::file_size(*pictures / "narrow32.bmp"), 400u * 288u * 4u + 138u);  // 32 bits, with alpha
  }
  static void TearDownTestSuite() {
    delete pictures;
    pictures = nullptr;
  }

  // Fresh for each test, so a test may overwrite, break or link files without touching any other
  // test.
  TemporaryDirectory dir;
  // Copies every picture into the test's own directory, because tests pass relative names and
  // korandel runs with `dir` as its working directory.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(pictures->path)) {
      fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
  }
  ProgramRun korandel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Standard input is /dev/null, so a command that fell back to the interactive dialogue would
    // read end of file. LC_ALL is pinned so the messages do not depend on the locale of the
    // machine running the tests.
    return run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  }
  std::string built(const std::string& picture_1, const std::string& picture_2, const std::string& image) {
    const ProgramRun run = korandel({"build", picture_1, picture_2, image});
    EXPECT_EQ(run.status, 0) << run.standard_error;
    // The image name goes into the pattern unescaped, so a "." in it matches any character.
    // Standard output must be exactly one line: the name followed by its checksums.
    EXPECT_TRUE(std::regex_match(run.standard_output, std::regex(image + CHECKSUMS + "\n"))) << run.standard_output;
    EXPECT_EQ(run.standard_error, "");
    return read_file(dir / image);
  }
};

// A 24-bit BMP, a PNG and a 32-bit BMP with half alpha hold the same pixels, so all three must
// give identical images. Swapping the two pictures must change the image, which shows that their
// order counts.
TEST_F(CommandLine, EveryFormatOfTheSamePixelsGivesTheSameImage) {
  const std::string image = built("narrow.bmp", "wide.bmp", "bmp24.bin");
  ASSERT_EQ(image.size(), IMAGE);
  EXPECT_EQ(built("narrow.png", "wide.bmp", "png.bin"), image);
  EXPECT_EQ(built("narrow32.bmp", "wide.bmp", "bmp32.bin"), image);
  EXPECT_NE(built("wide.bmp", "narrow.bmp", "swapped.bin"), image);
}

TEST_F(CommandLine, BuildGivesExactlyTheBytesOfTheDialogue) {
  // Drives the interactive mode through standard input: the choice 1, then both picture names,
  // then the image name, each ended by a newline.
  const ProgramRun dialogue = run_korandel(dir.path, "1\nnarrow.bmp\nwide.bmp\ndialogue.bin\n");
  ASSERT_EQ(dialogue.status, 0) << dialogue.standard_output << dialogue.standard_error;
  const std::string from_dialogue = read_file(dir / "dialogue.bin");
  ASSERT_EQ(from_dialogue.size(), IMAGE);
  // Compared with == inside EXPECT_TRUE, so a failure does not print two 524288-byte strings.
  EXPECT_TRUE(built("narrow.bmp", "wide.bmp", "command.bin") == from_dialogue);
}

TEST_F(CommandLine, AWrongSizeIsRefusedAndNothingIsWritten) {
  // An existing target must keep its old content when the build is refused.
  write_file(dir / "eprom.bin", "an older image");
  const std::set<std::string> before = names_in(dir.path);
  const ProgramRun run = korandel({"build", "w401.png", "wide.bmp", "eprom.bin"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "w401.png : 401 × 288 pixels, 400 × 288 attendus\n");
  EXPECT_EQ(read_file(dir / "eprom.bin"), "an older image");
  // This time the too-wide picture is the second one and the target does not exist yet; the name
  // set must stay the same, so no new.bin may appear.
  const ProgramRun missing = korandel({"build", "narrow.bmp", "w401.png", "new.bin"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(names_in(dir.path), before);
}

TEST_F(CommandLine, ADamagedPictureIsOneLineOnStandardError) {
  // A PNG whose header fails its checksum: the picture library has its own complaint, which stays out.
  std::string png = read_file(dir / "narrow.png");
  // In a PNG the IHDR chunk's CRC occupies bytes 29 to 32, after the 8-byte signature, the 4-byte
  // length, the type and 13 data bytes. XOR with 0xFF flips every bit of its first byte.
  png[29] = static_cast<char>(png[29] ^ 0xFF);
  write_file(dir / "damaged.png", png);
  const ProgramRun run = korandel({"build", "damaged.png", "wide.bmp", "eprom.bin"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "damaged.png : n'est pas une image lisible\n");
  // A refused build creates no output file at all.
  EXPECT_FALSE(fs::exists(dir / "eprom.bin"));
}

TEST_F(CommandLine, VerifyFindsTheIntactImageAndNamesChangedBytes) {
  const std::string image = built("narrow.bmp", "wide.bmp", "eprom.bin");
  // Verifying against the PNG while the image was built from the BMP shows that verify compares
  // decoded pixels, not picture files.
  const ProgramRun intact = korandel({"verify", "narrow.png", "wide.bmp", "eprom.bin"});
  EXPECT_EQ(intact.status, 0) << intact.standard_error;
  EXPECT_EQ(intact.standard_output, "eprom.bin : 524288 octets identiques ; " + checksums_of(dir / "eprom.bin") + "\n");

  // EPROM 0x10A64 is line 20, byte 100: the top left pixel (black in narrow). EPROM 0x00000 is the first sync.
  std::string changed = image;
  const auto pixel = static_cast<uint8_t>(image[0x10A64]);
  // The report lists differences by address, so byte 0 (a sync) comes before 0x10A64. Each line
  // shows the expected byte and the byte read.
  changed[0x10A64] = static_cast<char>(pixel ^ 0x21);  // picture 1 red, picture 2 green
  changed[0] = '\x00';
  write_file(dir / "changed.bin", changed);
  const ProgramRun different = korandel({"verify", "narrow.bmp", "wide.bmp", "changed.bin"});
  // Status 1 means the image differs; 2 is kept for refusals and errors, as the other tests show.
  EXPECT_EQ(different.status, 1) << different.standard_error;
  EXPECT_EQ(different.standard_output,
            "changed.bin : 2 octets différents sur 524288\n"
            "adresse 00000, ligne 1, octet 0 : attendu 80, lu 00 ; synchro\n"
            "adresse 10A64, ligne 20, octet 100 : attendu " +
                hex2(pixel) + ", lu " + hex2(static_cast<uint8_t>(pixel ^ 0x21)) +
                " ; 1er bloc, colonne 1, rangée 1 : image 1 rouge, image 2 vert\n");
}

TEST_F(CommandLine, DecodedPicturesBuildTheImageAgain) {
  const std::string image = built("narrow.bmp", "wide.bmp", "eprom.bin");
  const ProgramRun decode = korandel({"decode", "eprom.bin", "one.bmp", "two.bmp"});
  EXPECT_EQ(decode.status, 0) << decode.standard_error;
  EXPECT_EQ(decode.standard_output, "eprom.bin : trame conforme\n");
  // 24-bit bottom-up BMPs of 400 x 288 whose pixel array ends the file: what the dialogue reads.
  for (const char* name : {"one.bmp", "two.bmp"}) {
    const std::string bytes = read_file(dir / name);
    // 54 header bytes plus 400 × 288 × 3 pixel bytes, so the pixel array ends the file. In a BMP
    // header, byte 28 holds the bits per pixel.
    ASSERT_EQ(bytes.size(), 54u + 345600u) << name;
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(bytes[28], 24);
  }
  // Decoding and rebuilding must round-trip to the exact image, both through the build command and
  // through the dialogue.
  EXPECT_TRUE(built("one.bmp", "two.bmp", "again.bin") == image);
  const ProgramRun dialogue = run_korandel(dir.path, "1\none.bmp\ntwo.bmp\ndialogue.bin\n");
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_TRUE(read_file(dir / "dialogue.bin") == image);
}

TEST_F(CommandLine, DecodeNamesABrokenSyncByteAndStillWritesThePictures) {
  std::string image = built("narrow.bmp", "wide.bmp", "eprom.bin");
  image[0x00200] = '\xC0';  // line 2 starts with sync
  write_file(dir / "broken.bin", image);
  const ProgramRun decode = korandel({"decode", "broken.bin", "one.bmp", "two.bmp"});
  // One wrong sync byte gives status 1 and a one-anomaly report, yet decode still writes both
  // pictures.
  EXPECT_EQ(decode.status, 1) << decode.standard_error;
  EXPECT_EQ(decode.standard_output,
            "broken.bin : 1 anomalie sur 524288 octets\n"
            "adresse 00200, ligne 2, octet 0 : attendu 80, lu C0 ; synchro\n");
  // A sync byte carries no pixel: the pictures are those of the intact image.
  korandel({"decode", "eprom.bin", "intact1.bmp", "intact2.bmp"});
  EXPECT_TRUE(read_file(dir / "one.bmp") == read_file(dir / "intact1.bmp"));
  EXPECT_TRUE(read_file(dir / "two.bmp") == read_file(dir / "intact2.bmp"));
}

TEST_F(CommandLine, HelpAndVersion) {
  const ProgramRun help = korandel({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 matches only at the start, so this checks that the help begins with the
  // usage line.
  EXPECT_EQ(help.standard_output.rfind("usage : korandel ", 0), 0u) << help.standard_output;
  EXPECT_EQ(help.standard_error, "");
  const ProgramRun version = korandel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.standard_output, std::regex("korandel [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

TEST_F(CommandLine, RefusalsOfFilesAndArgumentsAreOneLineAndChangeNothing) {
  // mkfifo returns 0 on success. Each case naming "fifo" must be refused before the file is
  // opened, or the run would wait until the deadline.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening it to read would wait for ever
  // A link to a file that does not exist; decode must still see that writing "dangling.bmp" and
  // "nowhere.bmp" would reach the same file.
  fs::create_symlink("nowhere.bmp", dir / "dangling.bmp");
  built("narrow.bmp", "wide.bmp", "eprom.bin");
  // The signature and header of a PNG of 20,000 x 20,000 pixels and no pixels: refused by its header alone.
  write_file(dir / "huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR\0\0\x4E\x20\0\0\x4E\x20\x08\x02\0\0\0", 29));
  const std::set<std::string> names = names_in(dir.path);
  const std::string image = read_file(dir / "eprom.bin");
  struct Case {
    std::vector<std::string> arguments;
    std::string standard_error;
  };
  // Errors in the arguments end with this hint; errors about files (fifo, same file, size) do not.
  const std::string try_help = "Essayez « korandel --help ».\n";
  const Case cases[] = {
      {{"build", "fifo", "wide.bmp", "new.bin"}, "fifo : n'est pas un fichier ordinaire\n"},
      {{"verify", "narrow.bmp", "wide.bmp", "fifo"}, "fifo : n'est pas un fichier ordinaire\n"},
      {{"decode", "fifo", "one.bmp", "two.bmp"}, "fifo : n'est pas un fichier ordinaire\n"},
      {{"decode", "eprom.bin", "one.bmp", "./one.bmp"}, "one.bmp : même fichier que ./one.bmp\n"},
      {{"decode", "eprom.bin", "one.bmp", dir / "one.bmp"}, "one.bmp : même fichier que " + dir / "one.bmp\n"},
      {{"decode", "eprom.bin", "dangling.bmp", "nowhere.bmp"}, "dangling.bmp : même fichier que nowhere.bmp\n"},
      {{"build", "huge.png", "wide.bmp", "new.bin"}, "huge.png : 20000 × 20000 pixels, 400 × 288 attendus\n"},
      {{"build", "narrow.bmp", "", "new.bin"}, "korandel : « » : nom de fichier vide\n" + try_help},
      {{"decode", "eprom.bin", "-", "two.bmp"},
       "korandel : « - » n'est pas un nom de fichier (l'entrée standard se lit par /dev/stdin)\n" + try_help},
      {{"pattern", "--list", "--list"}, "korandel : option donnée deux fois « --list »\n" + try_help},
      {{"burn", "a", "b", "c"}, "korandel : commande inconnue « burn »\n" + try_help},
      {{"--verbose"}, "korandel : option inconnue « --verbose »\n" + try_help},
      {{"--"}, "korandel : commande manquante\n" + try_help},
      {{"verify", "narrow.bmp", "wide.bmp"}, "korandel : verify : 3 fichiers attendus, 2 donnés\n" + try_help},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // A 20-second deadline, so a case that blocks on the fifo shows up as timed_out instead of
    // stalling the suite.
    const ProgramRun run = run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
    EXPECT_FALSE(run.timed_out) << c.standard_error;
    EXPECT_EQ(run.status, 2) << c.standard_error;
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, c.standard_error);
    // After each refusal the directory holds the same names and eprom.bin the same bytes.
    EXPECT_EQ(names_in(dir.path), names) << c.standard_error;
    EXPECT_TRUE(read_file(dir / "eprom.bin") == image) << c.standard_error;
  }
}

TEST_F(CommandLine, APictureOrAnImageMayComeThroughAPipeOnStandardInput) {
  const std::string image = built("narrow.bmp", "wide.bmp", "eprom.bin");
  // With sh -c, the words after the script become $0, $1 and $2. The first command below therefore
  // runs cat narrow.bmp | korandel build /dev/stdin wide.bmp piped.bin.
  const std::string shell = "cat \"$0\" | \"$1\" \"$2\" ";
  const ProgramRun build = run_program_from(
      {"/bin/sh", "-c", shell + "/dev/stdin wide.bmp piped.bin", "narrow.bmp", korandel_binary(), "build"}, dir.path,
      "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
  EXPECT_EQ(build.status, 0) << build.standard_error;
  EXPECT_TRUE(read_file(dir / "piped.bin") == image);
  const ProgramRun verify = run_program_from(
      {"/bin/sh", "-c", shell + "narrow.bmp wide.bmp /dev/stdin", "eprom.bin", korandel_binary(), "verify"}, dir.path,
      "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
  EXPECT_EQ(verify.status, 0) << verify.standard_error;
  // The report names the image by the path it was given, /dev/stdin.
  EXPECT_EQ(verify.standard_output.rfind("/dev/stdin : 524288 octets identiques ; ", 0), 0u) << verify.standard_output;
}

TEST_F(CommandLine, AReportThatCannotBeWrittenIsTrouble) {
  built("narrow.bmp", "wide.bmp", "eprom.bin");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"}, {"--version"},
                                                    {"verify", "narrow.bmp", "wide.bmp", "eprom.bin"}}) {
    // exec replaces the shell, so the exit status is korandel's own. Writing to /dev/full fails as
    // if the disk were full, for help and version as well as for verify.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.standard_error, "korandel : sortie standard : écriture impossible : disque saturé\n");
  }
}

TEST_F(CommandLine, TheChecksumsAreThoseOfTheBytesWritten) {
  // A "--" before the command is accepted, and the reported checksums must match those computed
  // apart from korandel on the file written.
  const ProgramRun run = korandel({"--", "build", "narrow.bmp", "wide.bmp", "eprom.bin"});
  EXPECT_EQ(run.status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "eprom.bin : " + checksums_of(dir / "eprom.bin") + "\n");
}

TEST_F(CommandLine, ALinkedTargetIsWrittenThroughAndStaysALink) {
  const std::string image = built("narrow.bmp", "wide.bmp", "expected.bin");
  fs::create_directory(dir / "chips");
  write_file(dir / "chips/old.bin", "an older image");
  struct Case {
    std::string link, points_to, file;  // the link, what it holds, the file that must get the image
  };
  // The cases cover a link to an existing file, a dangling link whose target gets created, a
  // relative link in a subfolder resolved from that folder, and a link to a link.
  const Case cases[] = {
      {"eprom.bin", "chips/old.bin", "chips/old.bin"},
      {"dangling.bin", "chips/new.bin", "chips/new.bin"},
      {"chips/back.bin", "../again.bin", "again.bin"},
      {"twice.bin", "eprom.bin", "chips/old.bin"},  // a link to a link
  };
  for (const Case& c : cases) {
    // The link is created only if it is not already one.
    if (!fs::is_symlink(dir / c.link)) fs::create_symlink(c.points_to, dir / c.link);
    const ProgramRun run = korandel({"build", "narrow.bmp", "wide.bmp", c.link});
    EXPECT_EQ(run.status, 0) << c.link << ": " << run.standard_error;
    EXPECT_TRUE(fs::is_symlink(dir / c.link)) << c.link;
    EXPECT_EQ(fs::read_symlink(dir / c.link).string(), c.points_to);
    EXPECT_TRUE(read_file(dir / c.file) == image) << c.file;
    // Resets the file so that the fourth case, which writes through two links into chips/old.bin,
    // would not pass on the image left by the first case.
    write_file(dir / "chips/old.bin", "an older image");
  }
  // No temporary file beside either end of the links.
  EXPECT_EQ(names_in(dir / "chips"), (std::set<std::string>{"back.bin", "new.bin", "old.bin"}));
}

// Starts korandel in `directory`, its output thrown away; returns its process id.
pid_t start_korandel(const std::string& directory, const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // posix_spawn_file_actions_addchdir_np is a glibc extension; it makes the child start in
  // `directory`.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  for (int stream : {0, 1, 2}) {
    // Standard input is opened read-only and the two outputs write-only, all on /dev/null.
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::vector<std::string> argv = {korandel_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  // std::string::data() returns char* since C++17; `argv` outlives the spawn, so the pointers stay
  // valid while it runs.
  for (auto& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);
  pid_t child = -1;
  posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Waits for `child` at most `deadline`; kills it after that. Returns its wait status.
int wait_with_deadline(pid_t child, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs. Polling every millisecond keeps the
  // deadline check close to its time.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      // After the deadline the child is killed and then reaped with a blocking waitpid, so no
      // zombie remains and `status` is still filled in.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "korandel did not end in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status;
}

TEST_F(CommandLine, AnInterruptedBuildLeavesTheOldImageOrTheNewOneAndNoTemporaryFile) {
  const std::string image = built("narrow.bmp", "wide.bmp", "expected.bin");
  write_file(dir / "eprom.bin", "an older image");
  const std::set<std::string> names = names_in(dir.path);
  int interrupted = 0;
  // Interruptions spread over the whole run, from its start to past its end; a third of them cannot be held.
  const int signals[] = {SIGINT, SIGTERM, SIGKILL};
  // Thirty runs, with delays of 0 to 58 ms in steps of 2. delay / 2 % 3 cycles the signals: 0 ms
  // gives SIGINT, 2 ms SIGTERM, 4 ms SIGKILL, 6 ms SIGINT again, so each signal is sent ten times.
  for (int delay = 0; delay < 60; delay += 2) {
    const int signal = signals[delay / 2 % 3];
    const pid_t child = start_korandel(dir.path, {"build", "narrow.bmp", "wide.bmp", "eprom.bin"});
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    kill(child, signal);
    const int status = wait_with_deadline(child, std::chrono::seconds(20));
    // Counts the runs that a signal actually ended; at least one is required below, so the test
    // cannot pass only because every build finished first.
    interrupted += WIFSIGNALED(status) ? 1 : 0;
    const std::string now = read_file(dir / "eprom.bin");
    EXPECT_TRUE(now == "an older image" || now == image) << "delay " << delay << " ms, " << now.size() << " bytes";
    std::set<std::string> left = names_in(dir.path);
    // A kill -9 in the moment between naming the complete file and renaming it leaves that one name, which the
    // next build removes.
    if (signal == SIGKILL) left.erase(".eprom.bin." + std::to_string(child) + "-0");
    EXPECT_EQ(left, names) << "delay " << delay << " ms";
    // Each round starts from the old content, so a new image seen afterwards can only come from
    // that round's build.
    write_file(dir / "eprom.bin", "an older image");
  }
  EXPECT_GT(interrupted, 0);
  // A last uninterrupted build must leave exactly the names of the start, with no file from a
  // killed run remaining.
  built("narrow.bmp", "wide.bmp", "eprom.bin");
  EXPECT_EQ(names_in(dir.path), names);
}

TEST_F(CommandLine, ANameAsLongAsTheFileSystemTakesIsWritten) {
  const std::string image = built("narrow.bmp", "wide.bmp", "expected.bin");
  for (size_t length : {247u, 255u}) {
    // The ".bin" counts toward the length, so the names are 247 and 255 bytes long. A temporary
    // name made by adding a dot and a process number, as in the interrupted-build test, would pass
    // 255 bytes here.
    const std::string name = std::string(length - 4, 'n') + ".bin";
    const ProgramRun run = korandel({"build", "narrow.bmp", "wide.bmp", name});
    EXPECT_EQ(run.status, 0) << length << ": " << run.standard_error;
    EXPECT_TRUE(read_file(dir / name) == image) << length;
  }
}

TEST_F(CommandLine, AStandardDescriptorClosedAtStartChangesNothing) {
  const ProgramRun reference = korandel({"fit", "wide.bmp", "reference.bmp"});
  ASSERT_EQ(reference.status, 0) << reference.standard_error;
  // In turn closes standard input, output and error before korandel starts. Its first files may
  // then get descriptors 0, 1 or 2, yet the picture must match the reference.
  for (const char* closing : {"<&-", ">&-", "2>&-"}) {
    const std::string shell = std::string("exec \"$0\" fit wide.bmp out.bmp ") + closing;
    const ProgramRun run =
        run_program_from({"/bin/sh", "-c", shell, korandel_binary()}, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
    EXPECT_EQ(run.status, 0) << closing << ": " << run.standard_error;
    EXPECT_TRUE(read_file(dir / "out.bmp") == read_file(dir / "reference.bmp")) << closing;
    fs::remove(dir / "out.bmp");
  }
}

// As an editor's safe save: the replaced file's owner and group stay, and a setuid or setgid bit does not pass
// to the new content.
TEST_F(CommandLine, AReplacedFileKeepsItsOwnerAndGroupButNoSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  write_file(dir / "eprom.bin", "nobody's");
  // Gives the file to user and group 65534 so the test can see whether a replacement keeps them.
  ASSERT_EQ(chown((dir / "eprom.bin").c_str(), 65534, 65534), 0);
  // 06640 is 0640 with the setuid and setgid bits. After the build only 0640 may remain; the 07777
  // mask below keeps the permission and set-id bits and drops the file type.
  ASSERT_EQ(chmod((dir / "eprom.bin").c_str(), 06640), 0);
  built("narrow.bmp", "wide.bmp", "eprom.bin");
  struct stat status {};
  ASSERT_EQ(stat((dir / "eprom.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Every problem in French words on one line, the names' control characters shown escaped.
TEST_F(CommandLine, MessagesSayWhatIsWrongOnOneLine) {
  built("narrow.bmp", "wide.bmp", "eprom.bin");
  struct Case {
    std::string shell;  // korandel is "$0", its arguments "$@"
    std::vector<std::string> arguments;
    std::string standard_error;
  };
  const std::string exec = "exec \"$0\" \"$@\"";
  const Case cases[] = {
      {exec + " > /dev/full", {"show", "eprom.bin", "view.png"},
       "korandel : sortie standard : écriture impossible : disque saturé\n"},
      {exec + " >&-", {"verify", "narrow.bmp", "wide.bmp", "eprom.bin"},
       "korandel : sortie standard : écriture impossible : flux fermé\n"},
      {"mkfifo pipe; cat pipe > /dev/null & " + exec + " > pipe", {"build", "narrow.bmp", "wide.bmp", "/dev/stdout"},
       "/dev/stdout : n'est pas un fichier ordinaire\n"},
      // Root may try to make a file in /proc and is told the folder takes none; anybody else is refused first.
      {exec, {"build", "narrow.bmp", "wide.bmp", "/proc/version"},
       std::string("/proc/version : écriture impossible : ") +
           (geteuid() == 0 ? "ce dossier ne prend aucun nouveau fichier\n" : "accès refusé\n")},
      {exec, {"build", "narrow.bmp", "wide.bmp", "out.bin/"},
       "out.bin/ : écriture impossible : nom de répertoire (il finit par « / »)\n"},
      {exec, {"fit", "a\nb\x1B[31mred\t", "out.bmp"}, "a\\nb\\x1B[31mred\\t : introuvable\n"},
      {exec, {"--\xC2\x9B" "6n"}, "korandel : option inconnue « --\\u009B6n »\nEssayez « korandel --help ».\n"},
      {exec, {"decode", "eprom.bin", "\r.bmp", "\x7F.bmp", "x.bmp"},
       "korandel : decode : 3 fichiers attendus, 4 donnés\nEssayez « korandel --help ».\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"/bin/sh", "-c", c.shell, korandel_binary()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}}, 20);
    EXPECT_EQ(run.status, 2) << c.standard_error;
    EXPECT_EQ(run.standard_error, c.standard_error);
  }
  // The trailing-slash case must not have created out.bin.
  EXPECT_FALSE(file_exists(dir / "out.bin"));
}

}  // namespace
