// korandel fit and build --fit through the real binary, with sources of other sizes made by ImageMagick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string CONVERT = "/usr/bin/convert";
constexpr int WIDTH = 400, HEIGHT = 288;

// A 400 x 288 24-bit bottom-up BMP with its header checked; components by column and row from the top.
struct Bmp {
  std::string bytes;
  size_t pixel_offset = 0;

  explicit Bmp(std::string file) : bytes(std::move(file)) {
    auto u32 = [this](size_t at) {
      uint32_t value = 0;
      for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
      return value;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(18), static_cast<uint32_t>(WIDTH));
    EXPECT_EQ(u32(22), static_cast<uint32_t>(HEIGHT));
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24);
    pixel_offset = u32(10);
    EXPECT_EQ(pixel_offset + WIDTH * HEIGHT * 3, bytes.size());
  }
  // Red, green, blue of pixel (x, y), y = 0 at the top.
  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = pixel_offset + static_cast<size_t>(HEIGHT - 1 - y) * WIDTH * 3 + 3 * x;
    return {static_cast<uint8_t>(bytes[i + 2]), static_cast<uint8_t>(bytes[i + 1]), static_cast<uint8_t>(bytes[i])};
  }
  // The share of pixels of the rows [first, end) whose `colour` component is lit.
  double lit_share(int first, int end, int colour, int left = 0, int right = WIDTH) const {
    int lit = 0;
    for (int y = first; y < end; ++y) {
      for (int x = left; x < right; ++x) lit += at(x, y)[colour] != 0;
    }
    return static_cast<double>(lit) / ((end - first) * (right - left));
  }
};

struct Fit : testing::Test {
  static inline TemporaryDirectory* sources = nullptr;

  static void make(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {CONVERT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = run_program(argv, sources->path, "");
    ASSERT_EQ(run.status, 0) << run.standard_error;
  }
  // A white disc in a 4:3 JPEG, a mid-grey PNG (sRGB 128), a plasma PNG, a half transparent white PNG, a
  // square PNG, a half transparent green GIF and a file that is no picture.
  static void SetUpTestSuite() {
    sources = new TemporaryDirectory;
    ASSERT_TRUE(fs::exists(CONVERT)) << CONVERT << " (Debian package imagemagick) is needed";
    make({"-size", "1200x900", "xc:black", "-fill", "white", "-draw", "circle 600,450 600,50", "-quality", "95",
          "circle.jpg"});
    make({"-size", "640x480", "xc:rgb(128,128,128)", "grey.png"});
    make({"-size", "1000x700", "plasma:red-blue", "-seed", "7", "plasma.png"});
    make({"-size", "600x450", "xc:none", "-fill", "white", "-draw", "rectangle 0,0 299,449", "PNG32:alpha.png"});
    make({"-size", "300x300", "xc:white", "square.png"});
    make({"-size", "600x450", "xc:none", "-fill", "lime", "-draw", "rectangle 0,0 299,449", "alpha.gif"});
    write_file(*sources / "text.png", "not a picture\n");
  }
  static void TearDownTestSuite() {
    delete sources;
    sources = nullptr;
  }

  TemporaryDirectory work;

  ProgramRun korandel(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), korandel_binary());
    return run_program(arguments, work.path, "");
  }
  Bmp fitted(const std::string& source, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"fit", *sources / source, "out.bmp"});
    const ProgramRun run = korandel(options);
    EXPECT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    return Bmp(read_file(work / "out.bmp"));
  }
};

// Every component 0 or 255 and the row the frame does not carry black.
void expect_board_picture(const Bmp& picture) {
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      for (uint8_t component : picture.at(x, y)) {
        ASSERT_TRUE(component == 0 || component == 255) << x << ", " << y;
        if (y == HEIGHT - 1) {
          ASSERT_EQ(component, 0) << x;
        }
      }
    }
  }
}

TEST_F(Fit, ACircleIsRoundOnTheTvBetweenBlackBars) {
  const Bmp picture = fitted("circle.jpg", {"--dither", "none"});
  expect_board_picture(picture);
  int left = WIDTH, right = -1, top = HEIGHT, bottom = -1;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      if (picture.at(x, y)[0] == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // 4:3 on a TV whose pixels are 0.92 as wide as tall: 400 pixels wide, 276 rows tall, so the disc of 800 of
  // the 900 rows is 245 rows tall and 1.087 times as many pixels wide.
  EXPECT_NEAR(bottom - top + 1, 245, 2);
  EXPECT_NEAR((right - left + 1.0) / (bottom - top + 1.0), 1.087, 0.015);
  // A white source of the same shape shows the bars: 5 rows above, 6 below, then the row never shown.
  make({"-size", "1200x900", "xc:white", "white.png"});
  const Bmp white = fitted("white.png");
  EXPECT_EQ(white.lit_share(0, 5, 0), 0.0);
  EXPECT_EQ(white.lit_share(5, 281, 1), 1.0);
  EXPECT_EQ(white.lit_share(281, 288, 2), 0.0);
}

TEST_F(Fit, CropFillsTheAreaWithASquareSource) {
  const Bmp cropped = fitted("square.png", {"--crop"});
  expect_board_picture(cropped);
  EXPECT_EQ(cropped.lit_share(0, 287, 0), 1.0);
  // Whole, it is 312 pixels wide between bars.
  const Bmp whole = fitted("square.png");
  EXPECT_EQ(whole.lit_share(0, 287, 0, 44, 356), 1.0);
  EXPECT_EQ(whole.lit_share(0, 288, 0, 0, 44), 0.0);
}

TEST_F(Fit, MidGreyKeepsItsLightInEachDither) {
  // sRGB 128 is 21.6 % of full light; the build's threshold alone lights none of it.
  const struct {
    const char* dither;
    double share;
  } cases[] = {{"none", 0.0}, {"diffusion", 0.216}, {"ordered", 0.216}};
  for (const auto& c : cases) {
    const Bmp picture = fitted("grey.png", {"--stretch", "--dither", c.dither});
    expect_board_picture(picture);
    for (int colour = 0; colour < 3; ++colour) EXPECT_NEAR(picture.lit_share(0, 287, colour), c.share, 0.01) << c.dither;
  }
}

TEST_F(Fit, TransparencyIsBlack) {
  // Alpha in a PNG, and a GIF's transparent colour.
  for (const char* source : {"alpha.png", "alpha.gif"}) {
    const Bmp picture = fitted(source, {"--stretch", "--dither=ordered"});
    EXPECT_EQ(picture.lit_share(0, 287, 1, 0, 195), 1.0) << source;
    EXPECT_EQ(picture.lit_share(0, 288, 1, 205, 400), 0.0) << source;
  }
}

TEST_F(Fit, BuildFitIsFitThenBuild) {
  for (const auto& [source, picture] : {std::pair{"plasma.png", "1.bmp"}, std::pair{"circle.jpg", "2.bmp"}}) {
    ASSERT_EQ(korandel({"fit", "--square-pixels", *sources / source, picture, "--dither", "ordered"}).status, 0);
  }
  ASSERT_EQ(korandel({"build", "1.bmp", "2.bmp", "separate.bin"}).status, 0);
  const ProgramRun run = korandel({"build", "--fit", "--dither", "ordered", *sources / "plasma.png",
                                   *sources / "circle.jpg", "--square-pixels", "together.bin"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  const std::string together = read_file(work / "together.bin");
  EXPECT_EQ(together.size(), 524288u);
  EXPECT_TRUE(together == read_file(work / "separate.bin"));
  // And the pictures are what verify expects of that image.
  EXPECT_EQ(korandel({"verify", "1.bmp", "2.bmp", "together.bin"}).status, 0);
}

TEST_F(Fit, TroubleIsOneLineAndWritesNothing) {
  // A BMP header of 100,000 x 100,000 pixels (30 GB) with one row behind it, and one of no width.
  auto bmp_header = [](uint32_t width, uint32_t height) {
    std::string bytes = "BM";
    auto u32 = [&bytes](uint32_t value) {
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    u32(54 + 1200), u32(0), u32(54), u32(40), u32(width), u32(height);
    bytes += std::string("\x01\x00\x18\x00", 4);
    u32(0), u32(0), u32(2835), u32(2835), u32(0), u32(0);
    return bytes + std::string(1200, '\0');
  };
  write_file(work / "huge.bmp", bmp_header(100000, 100000));
  write_file(work / "empty.bmp", bmp_header(0, 288));
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);  // no writer: opening it to read would wait for ever
  const std::string text = *sources / "text.png";
  const struct {
    std::vector<std::string> arguments;
    std::string error;  // the start of standard error
  } cases[] = {
      {{"fit", text, "out.bmp"}, text + " : n'est pas une image lisible\n"},
      {{"fit", "huge.bmp", "out.bmp"}, "huge.bmp : n'est pas une image lisible\n"},
      {{"fit", "empty.bmp", "out.bmp"}, "empty.bmp : n'est pas une image lisible\n"},
      {{"fit", "none.png", "out.bmp"}, "none.png : introuvable\n"},
      {{"fit", "fifo", "out.bmp"}, "fifo : n'est pas un fichier ordinaire\n"},
      {{"build", "--fit", "fifo", *sources / "square.png", "out.bmp"}, "fifo : n'est pas un fichier ordinaire\n"},
      {{"fit", "", "out.bmp"}, "korandel : « » : nom de fichier vide\n"},
      {{"fit", *sources / "square.png", "-"}, "korandel : « - » n'est pas un nom de fichier"},
      {{"fit", "huge.bmp", "huge.bmp"}, "huge.bmp : même fichier que huge.bmp\n"},
      {{"fit", *sources / "square.png", "no/out.bmp"}, "no/out.bmp : écriture impossible : dossier introuvable\n"},
      {{"build", "--fit", *sources / "square.png", "none.png", "out.bmp"}, "none.png : introuvable\n"},
      {{"fit", "--round", "a", "out.bmp"}, "korandel : option inconnue « --round »\nEssayez « korandel --help ».\n"},
      {{"fit", "--crop", "a", "out.bmp", "--crop"}, "korandel : option donnée deux fois « --crop »\n"},
      {{"fit", "--dither", "none", "a", "out.bmp", "--dither=ordered"},
       "korandel : option donnée deux fois « --dither »\n"},
      {{"build", "--fit", "--fit", "a", "b", "c"}, "korandel : option donnée deux fois « --fit »\n"},
      {{"fit", "--stretch", "--crop", "a", "out.bmp"}, "korandel : --crop et --stretch s'excluent\n"},
      {{"fit", "--dither", "random", "a", "out.bmp"},
       "korandel : tramage inconnu « random » (diffusion, ordered ou none)\n"},
      {{"fit", "a", "out.bmp", "--dither"}, "korandel : --dither attend diffusion, ordered ou none\n"},
      {{"fit", "a"}, "korandel : fit : 2 fichiers attendus, 1 donné\n"},
      {{"build", "--fit", "a", "b"}, "korandel : build : 3 fichiers attendus, 2 donnés\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = korandel(c.arguments);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standard_error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_FALSE(file_exists(work / "out.bmp"));
    EXPECT_FALSE(file_exists(work / "no"));
  }
}

}  // namespace
