// korandel show through the real binary, into PNG files: where the television puts the bars and the grid of the
// built-in patterns, what it hides, and a broken image's anomalies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/png_pixels.h"
#include "e2e/run_program.h"

namespace {

// The timing the view stands on: a byte every 125 ns from the line's sync; the visible line from 10.5 us to
// 62.5 us on 768 columns; field 1 visible on lines 23 to 310 (even view rows), field 2 on 336 to 623 (odd ones).
double column_of_byte_edge(int byte) { return (byte * 0.125 - 10.5) / 52.0 * 768; }
int view_row(int line) {
  if (line >= 23 && line <= 310) return 2 * (line - 23);
  if (line >= 336 && line <= 623) return 2 * (line - 336) + 1;
  return -1;
}
// The frame: the picture blocks start on lines 20 and 332; a picture line's bytes 100 to 499 carry its columns.
constexpr int BLOCK_FIRST_LINES[] = {20, 332};
constexpr int FIRST_PICTURE_BYTE = 100;

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::vector<int> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Png read_png(const std::string& path) {
  Png png;
  read_png_pixels(path, png.width, png.height, png.rgb);
  return png;
}

struct ShowCommandLine : testing::Test {
  TemporaryDirectory dir;
  ProgramRun korandel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {korandel_binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program_from(argv, dir.path, "/dev/null", {{"LC_ALL", "C.UTF-8"}});
  }
  // The image of pattern `first` as picture 1 and `second` as picture 2, in `image`.
  void build(const std::string& first, const std::string& second, const std::string& image) {
    ASSERT_EQ(korandel({"pattern", first, "1.bmp"}).status, 0);
    ASSERT_EQ(korandel({"pattern", second, "2.bmp"}).status, 0);
    ASSERT_EQ(korandel({"build", "1.bmp", "2.bmp", image}).status, 0);
  }
  Png show(const std::vector<std::string>& arguments, int status = 0) {
    const ProgramRun run = korandel(arguments);
    EXPECT_EQ(run.status, status) << run.standard_error;
    return read_png(dir / arguments.back());
  }
};

TEST_F(ShowCommandLine, TellsWhatTheTelevisionHidesAndWritesA768By576Png) {
  build("bars", "crosshatch", "e.bin");
  const ProgramRun run = korandel({"show", "e.bin", "view.png"});
  EXPECT_EQ(run.status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  // Block 1's rows 0 to 2 lie on lines 20 to 22, block 2's rows 0 to 3 on lines 332 to 335; bytes 100 to 499
  // (12.5 us to 62.5 us) all lie within the visible line. The screen's centre, counted from 1: across, the
  // middle of 10.5 us to 62.5 us is 36.5 us, byte 292, the left edge of picture column 193; down, the middle of
  // lines 23 to 310 is between lines 166 and 167 (block 1's rows 147 and 148) and that of lines 336 to 623
  // between 479 and 480 (block 2's rows 148 and 149): interlaced, the middle of row 148.
  EXPECT_EQ(run.standard_output,
            "1er bloc : 3 rangées cachées par le téléviseur\n"
            "2e bloc : 4 rangées cachées par le téléviseur\n"
            "0 colonne de l'image hors de la ligne visible\n"
            "image à l'écran : colonnes 1 à 400, rangées 4 à 287 (1er bloc) et 5 à 287 (2e bloc)\n"
            "centre de l'écran : entre les colonnes 192 et 193, au milieu de la rangée 148\n");
  const std::string png = read_file(dir / "view.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const Png view = read_png(dir / "view.png");
  EXPECT_EQ(view.width, 768);
  EXPECT_EQ(view.height, 576);
}

TEST_F(ShowCommandLine, BarsHaveTheirEdgesAtFiftyByteStepsFromByte100) {
  build("bars", "bars", "e.bin");
  const Png view = show({"show", "e.bin", "--picture", "2", "view.png"});
  ASSERT_EQ(view.width, 768);
  const std::vector<std::vector<int>> bars = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const int y = view_row(BLOCK_FIRST_LINES[0] + 140);
  for (int bar = 0; bar < 8; ++bar) {
    const double left = column_of_byte_edge(FIRST_PICTURE_BYTE + 50 * bar);
    const double right = column_of_byte_edge(FIRST_PICTURE_BYTE + 50 * (bar + 1));
    SCOPED_TRACE(bar);
    // The first and last columns wholly inside the bar, and the columns just outside it, which are not the bar's
    // colour (the last bar is black, as the border).
    EXPECT_EQ(view.at(static_cast<int>(std::ceil(left)), y), bars[bar]);
    EXPECT_EQ(view.at(static_cast<int>(std::floor(right)) - 1, y), bars[bar]);
    if (bar < 7) {
      EXPECT_NE(view.at(static_cast<int>(std::ceil(left)) - 1, y), bars[bar]);
      EXPECT_NE(view.at(static_cast<int>(std::floor(right)), y), bars[bar]);
    }
  }
}

TEST_F(ShowCommandLine, TheCrosshatchsTopLineShowsOnFieldOneOnlyAndTheNextOnBoth) {
  build("crosshatch", "bars", "e.bin");
  const Png view = show({"show", "e.bin", "view.png"});
  ASSERT_EQ(view.height, 576);
  // The grid rows are 24 rows apart about row 147: the top one, row 3, lies on lines 23 (field 1's first visible
  // line) and 335 (hidden); row 27 on lines 47 and 359, both shown.
  const int x = static_cast<int>(column_of_byte_edge(FIRST_PICTURE_BYTE + 205));
  const std::vector<int> white = {255, 255, 255}, black = {0, 0, 0};
  ASSERT_EQ(view_row(BLOCK_FIRST_LINES[1] + 3), -1);
  EXPECT_EQ(view.at(x, view_row(BLOCK_FIRST_LINES[0] + 3)), white);
  EXPECT_EQ(view_row(BLOCK_FIRST_LINES[0] + 3), 0);
  for (int row : {27, 147}) {
    for (int first_line : BLOCK_FIRST_LINES) EXPECT_EQ(view.at(x, view_row(first_line + row)), white) << row;
  }
  // Between them, black on both fields.
  for (int first_line : BLOCK_FIRST_LINES) EXPECT_EQ(view.at(x, view_row(first_line + 15)), black);
}

TEST_F(ShowCommandLine, ABrokenImageListsItsAnomaliesAsDecodeDoesAndIsStillShown) {
  build("bars", "bars", "e.bin");
  std::string broken = read_file(dir / "e.bin");
  broken[0] = '\x00';     // a sync byte of line 1
  broken[68196] ^= 0x21;  // line 20, byte 100: the first pixel of block 1
  write_file(dir / "broken.bin", broken);
  const ProgramRun decode = korandel({"decode", "broken.bin", "d1.bmp", "d2.bmp"});
  ASSERT_EQ(decode.status, 1);
  const ProgramRun run = korandel({"show", "broken.bin", "view.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standard_error, decode.standard_output);
  EXPECT_NE(run.standard_error.find("2 anomalies"), std::string::npos) << run.standard_error;
  EXPECT_EQ(read_png(dir / "view.png").width, 768);
}

TEST_F(ShowCommandLine, TroubleWritesNoView) {
  write_file(dir / "short.bin", std::string(1000, '\x40'));
  const std::string try_help = "Essayez « korandel --help ».\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"show", "short.bin", "view.png"}, "short.bin : 1000 octets, 524288 attendus\n"},
      {{"show", "short.bin", "--picture", "1", "--picture=2", "view.png"},
       "korandel : option donnée deux fois « --picture »\n" + try_help},
      {{"show", "--safe-areas", "short.bin", "--safe-areas", "view.png"},
       "korandel : option donnée deux fois « --safe-areas »\n" + try_help},
      {{"show", "short.bin", ""}, "korandel : « » : nom de fichier vide\n" + try_help},
      {{"show", "short.bin", "-"},
       "korandel : « - » n'est pas un nom de fichier (l'entrée standard se lit par /dev/stdin)\n" + try_help},
  };
  for (const auto& [arguments, standard_error] : cases) {
    const ProgramRun run = korandel(arguments);
    EXPECT_EQ(run.status, 2) << standard_error;
    EXPECT_EQ(run.standard_error, standard_error);
    EXPECT_EQ(run.standard_output, "");
  }
  EXPECT_FALSE(file_exists(dir / "view.png"));
  EXPECT_FALSE(file_exists(dir / "-"));
}

}  // namespace
