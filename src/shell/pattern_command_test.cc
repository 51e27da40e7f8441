// korandel pattern in process: the list, the written files read back byte by byte, and every refusal.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/commands.h"
#include "pictures/picture_files.h"
#include "pictures/test_patterns.h"

namespace {

namespace fs = std::filesystem;

// The board's picture is 400 × 288 pixels of three bytes each. A 1,200-byte row is a multiple of
// four, so the file has no row padding and FILE_BYTES is 54 + 345,600 = 345,654.
constexpr int WIDTH = 400, HEIGHT = 288, ROW_BYTES = WIDTH * 3;
constexpr size_t HEADER = 54, FILE_BYTES = HEADER + ROW_BYTES * HEIGHT;

// The names in the order pattern --list prints them; the list test checks output line i against
// NAMES[i], so this order must match the command's.
const char* const NAMES[] = {"bars",       "crosshatch", "dots",  "checkerboard", "circle", "card", "gratings",
                             "window",     "safe-areas", "red",   "green",        "blue",   "white", "black"};

// What one in-process run of run_command gave: its exit status and everything it wrote to each of
// the two streams.
struct CommandRun {
  int status;
  std::string output, error;
};

// Runs the command with string streams in place of standard output and error, so a test sees
// exactly what each stream received.
CommandRun run(const std::vector<std::string>& arguments) {
  std::ostringstream output, error;
  const int status = run_command(arguments, output, error);
  return {status, output.str(), error.str()};
}

// Splits on newlines; a final newline adds no empty last line, so the text a, newline, b, newline
// gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian, as BMP header fields are: the bytes 0x36 then 0x00 read as 54.
uint32_t u16_at(const std::string& bytes, size_t offset) {
  return static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8;
}

// Two 16-bit halves, low half first: the width field 0x90 0x01 0x00 0x00 reads as 0x0190 = 400.
uint32_t u32_at(const std::string& bytes, size_t offset) { return u16_at(bytes, offset) | u16_at(bytes, offset + 2) << 16; }

/// A colour as its three components, read from a bottom-up 24-bit BMP's pixel array (blue, green, red).
using Colour = std::array<int, 3>;
// The file holds rows bottom-up, so picture row r sits at file row HEIGHT − 1 − r. Row 0 starts at
// 54 + 287 × 1,200 = 344,454, and column c adds 3c. The stored blue, green, red are returned as
// red, green, blue.
Colour file_pixel(const std::string& bmp, int column, int row) {
  const size_t at = HEADER + static_cast<size_t>(HEIGHT - 1 - row) * ROW_BYTES + static_cast<size_t>(column) * 3;
  return {static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]), static_cast<uint8_t>(bmp[at])};
}

// Colours as red, green, blue, the order file_pixel returns, covering the eight mixes of
// components fully on or off.
constexpr Colour BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255},
    YELLOW{255, 255, 0}, CYAN{0, 255, 255}, MAGENTA{255, 0, 255};
// std::array compares element by element, so a std::set of them gathers the distinct colours a
// picture uses.
const std::set<Colour> ALL_EIGHT = {BLACK, WHITE, RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA};

// A fresh directory for the written files.
struct PatternCommand : testing::Test {
  fs::path directory;
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory, so each test
  // writes into its own empty folder.
  PatternCommand() {
    std::string pattern = (fs::temp_directory_path() / "korandel-pattern-XXXXXX").string();
    directory = ::mkdtemp(pattern.data());
  }
  // Removes the folder and everything written in it after each test, whether the test passed or
  // failed.
  ~PatternCommand() override { fs::remove_all(directory); }
  std::string at(const std::string& name) const { return (directory / name).string(); }
  // A snapshot of the folder, mapping each name to its contents, with a marker in place of a
  // subdirectory's contents. Comparing two snapshots shows whether a run wrote, replaced or left
  // anything.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(directory)) {
      all[entry.path().filename().string()] = entry.is_regular_file() ? contents(entry.path()) : "(directory)";
    }
    return all;
  }
};

TEST_F(PatternCommand, ListGivesEveryNameWithItsDescriptionInAColumn) {
  const CommandRun result = run({"pattern", "--list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "");
  const std::vector<std::string> lines = lines_of(result.output);
  // There is one line per pattern, with no header line and no trailing text.
  ASSERT_EQ(lines.size(), std::size(NAMES));
  EXPECT_EQ(lines[0], "bars          huit barres : blanc, jaune, cyan, vert, magenta, rouge, bleu, noir");
  EXPECT_EQ(lines[9], "red           champ rouge uni (pureté)");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = NAMES[i];
    // The descriptions start in one column, two spaces past the longest name ("checkerboard").
    EXPECT_EQ(lines[i].substr(0, 14), name + std::string(14 - name.size(), ' ')) << lines[i];
    // The description begins exactly at column 14, not further right.
    EXPECT_NE(lines[i][14], ' ') << lines[i];
  }
}

TEST_F(PatternCommand, UsageNamesThePatternCommand) {
  // --help alone, the pattern command's --help, and -h followed by a pattern all print the full
  // usage and succeed.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"pattern", "--help"}, {"pattern", "-h", "bars"}}) {
    const CommandRun result = run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_NE(result.output.find("\n        korandel pattern MIRE IMAGE            écrit la mire MIRE en BMP 24 bits\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\n        korandel pattern --list                la liste des mires\n"),
              std::string::npos);
    EXPECT_NE(result.output.find("\n        korandel pattern card IMAGE --text TEXTE\n"), std::string::npos);
  }
  // Asking for help writes no file.
  EXPECT_TRUE(files().empty());
}

// Every pattern as a file: what its header says, its colours, and the picture it reads back as.
TEST_F(PatternCommand, EachPatternIsA24BitBmpOfItsPictureInTheEightColours) {
  // The colours of the shown rows; the bottom row, which the board never shows, is black in every pattern.
  const std::map<std::string, std::set<Colour>> colours = {
      {"bars", ALL_EIGHT},          {"crosshatch", {BLACK, WHITE}}, {"dots", {BLACK, WHITE}},
      {"checkerboard", {BLACK, WHITE}}, {"circle", {BLACK, WHITE}}, {"card", ALL_EIGHT},
      {"gratings", {BLACK, WHITE}}, {"window", {BLACK, WHITE}},     {"safe-areas", {BLACK, WHITE}},
      {"red", {RED}},               {"green", {GREEN}},             {"blue", {BLUE}},
      {"white", {WHITE}},           {"black", {BLACK}},
  };
  // Each pattern is written, its header is checked field by field, its colours are gathered from
  // every row but the bottom one, and its pixels are compared with make_test_pattern's.
  for (const char* name : NAMES) {
    SCOPED_TRACE(name);
    const std::string file = at(std::string(name) + ".bmp");
    const CommandRun result = run({"pattern", name, file});
    ASSERT_EQ(result.status, 0) << result.error;
    // A successful write prints nothing on either stream.
    EXPECT_EQ(result.output + result.error, "");

    const std::string bmp = contents(file);
    ASSERT_EQ(bmp.size(), FILE_BYTES);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(u32_at(bmp, 2), FILE_BYTES);    // file size
    EXPECT_EQ(u32_at(bmp, 10), HEADER);       // pixel array offset: it ends the file
    EXPECT_EQ(u32_at(bmp, 14), 40u);          // BITMAPINFOHEADER
    EXPECT_EQ(u32_at(bmp, 18), 400u);         // width
    EXPECT_EQ(u32_at(bmp, 22), 288u);         // height, positive: bottom-up
    EXPECT_EQ(u16_at(bmp, 26), 1u);           // planes
    EXPECT_EQ(u16_at(bmp, 28), 24u);          // bits per pixel
    EXPECT_EQ(u32_at(bmp, 30), 0u);           // no compression

    std::set<Colour> shown;
    // This covers rows 0 to 286 only; row 287, the bottom, is checked on its own below.
    for (int row = 0; row < HEIGHT - 1; ++row) {
      for (int column = 0; column < WIDTH; ++column) shown.insert(file_pixel(bmp, column, row));
    }
    EXPECT_EQ(shown, colours.at(name));
    for (int column = 0; column < WIDTH; ++column) ASSERT_EQ(file_pixel(bmp, column, HEIGHT - 1), BLACK) << column;

    Picture made, loaded;
    ASSERT_TRUE(make_test_pattern(name, made));
    std::string reason;
    ASSERT_TRUE(read_picture_file(file, loaded, reason)) << reason;
    // Reading the file back must give exactly the in-memory pattern, so any slip in row order or
    // byte order shows up here.
    EXPECT_TRUE(loaded.pixels == made.pixels);
  }
  EXPECT_EQ(files().size(), std::size(NAMES));  // no temporary file left beside them
}

TEST_F(PatternCommand, TheBarsAndTheCrosshatchStandTheRightWayUpInTheFile) {
  ASSERT_EQ(run({"pattern", "bars", at("bars.bmp")}).status, 0);
  const std::string bars = contents(at("bars.bmp"));
  ASSERT_EQ(bars.size(), FILE_BYTES);
  // Eight bars of 50 columns each fill the 400 columns; for example, column 175 gives 175 / 50 =
  // 3, the green bar.
  const Colour order[] = {WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, BLACK};
  // The top, middle and next-to-last rows are checked; the last row is black in every pattern.
  for (int row : {0, 143, 286}) {
    for (int column = 0; column < WIDTH; ++column) {
      ASSERT_EQ(file_pixel(bars, column, row), order[column / 50]) << "column " << column << ", row " << row;
    }
  }
  // The crosshatch's top line is row 3, the first that the television shows; row 2 above it is black but at
  // its grid columns (the first at column 10).
  ASSERT_EQ(run({"pattern", "crosshatch", at("hatch.bmp")}).status, 0);
  const std::string hatch = contents(at("hatch.bmp"));
  ASSERT_EQ(hatch.size(), FILE_BYTES);
  // Row 3 is the crosshatch's top line, white across the whole width.
  for (int column = 0; column < WIDTH; ++column) ASSERT_EQ(file_pixel(hatch, column, 3), WHITE) << column;
  // On row 2, only column 10 is lit among columns 9, 10 and 11.
  EXPECT_EQ(file_pixel(hatch, 9, 2), BLACK);
  EXPECT_EQ(file_pixel(hatch, 10, 2), WHITE);
  EXPECT_EQ(file_pixel(hatch, 11, 2), BLACK);
  EXPECT_EQ(file_pixel(hatch, 10, 4), WHITE);
}

TEST_F(PatternCommand, ReplacesAFileWholeAndTakesANameAfterDoubleDash) {
  // An existing file with other contents and mode 0640 must be replaced by a whole picture while
  // keeping its mode.
  std::ofstream(directory / "old.bmp") << "an older picture";
  fs::permissions(directory / "old.bmp", fs::perms(0640));
  ASSERT_EQ(run({"pattern", "white", at("old.bmp")}).status, 0);
  // After --, an argument starting with a dash is taken as the file name rather than as an option.
  ASSERT_EQ(run({"pattern", "--", "black", at("-black.bmp")}).status, 0);
  EXPECT_EQ(contents(at("old.bmp")).size(), FILE_BYTES);
  EXPECT_EQ(fs::status(directory / "old.bmp").permissions(), fs::perms(0640));
  EXPECT_EQ(contents(at("-black.bmp")).size(), FILE_BYTES);
  // Only the two pictures are in the folder, with no temporary file beside them.
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(PatternCommand, TroubleIsOneLineOnStandardErrorAndNothingIsWritten) {
  std::ofstream(directory / "old.bmp") << "an older picture";
  std::ofstream(directory / "plain") << "a file, not a folder";
  fs::create_directory(directory / "folder");
  const auto before = files();
  // Each case holds the arguments, the exact first line on standard error, and whether a second
  // line pointing to --help must follow.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // the first line on standard error
    bool usage;           // followed by where the usage is told
  };
  // Usage mistakes give the --help hint: an unknown or differently cased pattern name, an empty
  // name, a repeated or misplaced option, a wrong argument count, or --text with a control
  // character. Trouble with the destination path names the file and is one line alone.
  const Case cases[] = {
      {{"pattern", "plaid", at("old.bmp")}, "korandel : mire inconnue « plaid » (voir korandel pattern --list)", true},
      {{"pattern", "Bars", at("new.bmp")}, "korandel : mire inconnue « Bars » (voir korandel pattern --list)", true},
      {{"pattern", "", at("new.bmp")}, "korandel : mire inconnue «  » (voir korandel pattern --list)", true},
      {{"pattern", "card", at("new.bmp"), "--text", "F6\nABC"},
       "korandel : --text : un caractère de commande (tabulation, saut de ligne...) ne se dessine pas", true},
      {{"pattern", "--list", "--list"}, "korandel : option donnée deux fois « --list »", true},
      {{"build", "--text", "F6ABC"}, "korandel : option inconnue « --text »", true},
      {{"pattern", "bars", at("folder")}, at("folder") + " : est un répertoire", false},
      {{"pattern", "bars", at("none/new.bmp")}, at("none/new.bmp") + " : écriture impossible : dossier introuvable",
       false},
      {{"pattern", "bars", at("plain/new.bmp")},
       at("plain/new.bmp") + " : écriture impossible : un élément du chemin n'est pas un répertoire", false},
      {{"pattern"}, "korandel : pattern : une mire et un fichier attendus, 0 argument donné", true},
      {{"pattern", "bars"}, "korandel : pattern : une mire et un fichier attendus, 1 argument donné", true},
      {{"pattern", "bars", at("a.bmp"), at("b.bmp")},
       "korandel : pattern : une mire et un fichier attendus, 3 arguments donnés", true},
      {{"pattern", "--list", "bars"}, "korandel : pattern --list ne prend pas d'argument", true},
      {{"pattern", "-x", "bars", at("new.bmp")}, "korandel : option inconnue « -x »", true},
      {{"build", "--list"}, "korandel : option inconnue « --list »", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const CommandRun result = run(c.arguments);
    // Every refusal exits with status 2 and prints nothing on standard output.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    const std::vector<std::string> lines = lines_of(result.error);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.problem);
    if (c.usage) {
      ASSERT_EQ(lines.size(), 2u) << result.error;
      EXPECT_EQ(lines[1], "Essayez « korandel --help ».");
    } else {
      EXPECT_EQ(lines.size(), 1u) << result.error;
    }
    // The unchanged snapshot shows that a refusal neither touched old.bmp nor left a partial or
    // temporary file.
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
