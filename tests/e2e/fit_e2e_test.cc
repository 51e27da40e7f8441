// korandel fit and build --fit through the real binary, with sources of other sizes made by ImageMagick.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/png_pixels.h"
#include "e2e/run_program.h"

// The library's header needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>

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
  // 4:3 on a TV whose pixels are 12/13 as wide as tall (125 ns of the 52 µs across 768 view columns, against
  // two view rows): 400 pixels wide, 277 rows tall, so the disc of 800 of the 900 rows is 246 rows tall and
  // 13/12 times as many pixels wide.
  EXPECT_NEAR(bottom - top + 1, 246, 2);
  EXPECT_NEAR((right - left + 1.0) / (bottom - top + 1.0), 13.0 / 12, 0.015);
  // A white source of the same shape shows the bars: 5 rows above, 5 below, then the row never shown.
  make({"-size", "1200x900", "xc:white", "white.png"});
  const Bmp white = fitted("white.png");
  EXPECT_EQ(white.lit_share(0, 5, 0), 0.0);
  EXPECT_EQ(white.lit_share(5, 282, 1), 1.0);
  EXPECT_EQ(white.lit_share(282, 288, 2), 0.0);
}

TEST_F(Fit, CropFillsTheAreaWithASquareSource) {
  const Bmp cropped = fitted("square.png", {"--crop"});
  expect_board_picture(cropped);
  EXPECT_EQ(cropped.lit_share(0, 287, 0), 1.0);
  // Whole, it is 287 x 13/12 = 311 pixels wide between bars.
  const Bmp whole = fitted("square.png");
  EXPECT_EQ(whole.lit_share(0, 287, 0, 44, 355), 1.0);
  EXPECT_EQ(whole.lit_share(0, 288, 0, 0, 44), 0.0);
}

TEST_F(Fit, MidGreyKeepsItsLightInEachDither) {
  // sRGB 128 is 21.6 % of full light; the build's threshold alone lights none of it.
  const struct {
    const char* dither;
    double share;
  } cases[] = {{"none", 0.0}, {"diffusion", 0.216}, {"sierra", 0.216}, {"ordered", 0.216}};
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
      {{"fit", "huge.bmp", "out.bmp"},
       "huge.bmp : 100000 × 100000 pixels, trop grande (64 millions de pixels au plus)\n"},
      {{"fit", "empty.bmp", "out.bmp"}, "empty.bmp : image vide (0 × 288 pixels)\n"},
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
       "korandel : tramage inconnu « random » (diffusion, sierra, atkinson, ordered ou none)\n"},
      {{"fit", "a", "out.bmp", "--dither"},
       "korandel : --dither attend diffusion, sierra, atkinson, ordered ou none\n"},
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

// An APP segment of a JPEG file: its marker and its bytes.
struct Segment {
  int marker;
  std::string bytes;
};

// A JPEG file coded by libjpeg from `samples` (`width` x `height`, RGB, or CMYK when `stored` is JCS_CMYK or
// JCS_YCCK), at quality 100 without chroma subsampling, so that flat 8 x 8 blocks decode exactly; `adobe` keeps
// the Adobe segment that libjpeg writes for CMYK (its samples are then inverted, as Adobe's programs store them).
std::string jpeg_file(const std::vector<uint8_t>& samples, int width, int height, J_COLOR_SPACE stored, bool adobe,
                      const std::vector<Segment>& segments = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &buffer, &length);
  const bool cmyk = stored == JCS_CMYK || stored == JCS_YCCK;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = cmyk ? 4 : 3;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, stored);
  jpeg_set_quality(&info, 100, TRUE);
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  for (const Segment& segment : segments) {
    jpeg_write_marker(&info, segment.marker, reinterpret_cast<const JOCTET*>(segment.bytes.data()),
                      static_cast<unsigned>(segment.bytes.size()));
  }
  const size_t row_bytes = static_cast<size_t>(width) * info.input_components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(samples.data() + info.next_scanline * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string file(reinterpret_cast<const char*>(buffer), length);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return file;
}

// An EXIF block (from its byte-order mark) whose only entry is the orientation `orientation`, little-endian.
std::string exif_block(int orientation) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\0", 2);                            // one entry
  tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);          // orientation, a 16-bit number, one of them
  tiff += static_cast<char>(orientation) + std::string(3, '\0');  // its value, padded to 4 bytes
  tiff += std::string(4, '\0');                                // no next directory
  return tiff;
}

// `png` with the chunk `type` holding `data` put after its header chunk.
std::string with_png_chunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(data.size() >> shift & 0xFF);
  const std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  chunk += body;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift & 0xFF);
  return png.substr(0, 33) + chunk + png.substr(33);  // the signature (8) and IHDR (25) first
}

// The RGB bytes of a picture file, as ImageMagick reads them.
std::vector<uint8_t> rgb_samples(const std::string& directory, const std::string& picture) {
  const ProgramRun run = run_program({CONVERT, picture, "-depth", "8", "rgb:-"}, directory, "");
  EXPECT_EQ(run.status, 0) << run.standard_error;
  return {run.standard_output.begin(), run.standard_output.end()};
}

TEST_F(Fit, EveryExifOrientationGivesTheUprightPicture) {
  // An asymmetric picture in flat blocks on a grid of 16 pixels: stored turned or mirrored as a camera stores
  // it, with the orientation that turns it back, in PNG and JPEG files.
  make({"-size", "640x480", "xc:black", "-fill", "red", "-draw", "rectangle 0,0 255,159", "-fill", "lime", "-draw",
        "rectangle 480,0 639,479", "-fill", "blue", "-draw", "rectangle 0,400 399,479", "-fill", "white", "-draw",
        "rectangle 256,160 319,223", "upright.png"});
  const std::string expected = fitted("upright.png").bytes;
  // A JPEG's colours come back within a step of the PNG's: its turned pictures are compared with its upright one.
  write_file(*sources / "upright.jpg",
             jpeg_file(rgb_samples(sources->path, "upright.png"), 640, 480, JCS_YCbCr, false));
  const std::string expected_jpeg = fitted("upright.jpg").bytes;
  // What makes the stored picture of each orientation from the upright one.
  const std::vector<std::string> storing[] = {{},          {"-flop"},      {"-rotate", "180"},  {"-flip"},
                                              {"-transpose"}, {"-rotate", "270"}, {"-transverse"}, {"-rotate", "90"}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const std::string stored = "stored" + std::to_string(orientation) + ".png";
    std::vector<std::string> arguments = {"upright.png"};
    arguments.insert(arguments.end(), storing[orientation - 1].begin(), storing[orientation - 1].end());
    arguments.push_back(stored);
    make(arguments);
    const std::string png = read_file(*sources / stored);
    write_file(*sources / ("exif" + stored), with_png_chunk(png, "eXIf", exif_block(orientation)));
    EXPECT_TRUE(fitted("exif" + stored).bytes == expected) << "PNG";
    const bool turned = orientation >= 5;
    const std::string jpeg = "exif" + std::to_string(orientation) + ".jpg";
    write_file(*sources / jpeg, jpeg_file(rgb_samples(sources->path, stored), turned ? 480 : 640, turned ? 640 : 480,
                                         JCS_YCbCr, false, {{JPEG_APP0 + 1, "Exif" + std::string(2, '\0') +
                                                                                 exif_block(orientation)}}));
    EXPECT_TRUE(fitted(jpeg).bytes == expected_jpeg) << "JPEG";
  }
}

TEST_F(Fit, CmykAndYcckJpegsKeepTheirColours) {
  // Red, yellow and blue as inks (cyan, magenta, yellow, black), stored as CMYK or YCCK, plain or inverted as
  // Adobe's programs store them; and ImageMagick's own CMYK JPEG of red.
  const struct {
    const char* name;
    std::array<uint8_t, 4> ink;
    std::array<uint8_t, 3> shown;
  } colours[] = {{"red", {0, 255, 255, 0}, {255, 0, 0}}, {"yellow", {0, 0, 255, 0}, {255, 255, 0}},
                 {"blue", {255, 255, 0, 0}, {0, 0, 255}}};
  const struct {
    J_COLOR_SPACE stored;
    bool adobe;
  } forms[] = {{JCS_CMYK, false}, {JCS_CMYK, true}, {JCS_YCCK, true}};
  make({"-size", "300x200", "xc:red", "-colorspace", "CMYK", "magick-red.jpg"});
  const Bmp magick = fitted("magick-red.jpg");
  EXPECT_EQ(magick.at(200, 140), (std::array<uint8_t, 3>{255, 0, 0}));
  for (const auto& colour : colours) {
    for (const auto& form : forms) {
      std::vector<uint8_t> samples;
      for (int i = 0; i < 64 * 48; ++i) {
        for (uint8_t ink : colour.ink) samples.push_back(form.adobe ? 255 - ink : ink);
      }
      const std::string name =
          std::string(colour.name) + std::to_string(form.stored) + (form.adobe ? "a" : "") + ".jpg";
      write_file(*sources / name, jpeg_file(samples, 64, 48, form.stored, form.adobe));
      const Bmp picture = fitted(name, {"--stretch"});
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(picture.lit_share(0, 287, c), colour.shown[c] / 255.0) << name << ", component " << c;
      }
    }
  }
}

TEST_F(Fit, CutCorruptOrHugeJpegAndPngAreRefused) {
  make({"-size", "1200x900", "-seed", "3", "plasma:fractal", "-quality", "95", "whole.jpg"});
  const std::string jpeg = read_file(*sources / "whole.jpg");
  write_file(work / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  // Bytes of the coded data overwritten in the middle.
  std::string corrupt = jpeg;
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 200; ++i) corrupt[i] = static_cast<char>(i * 37 % 251);
  write_file(work / "corrupt.jpg", corrupt);
  // Headers that declare 30,000 x 30,000 pixels (3.6 GB decoded) before a small picture's data.
  std::string huge_jpeg = jpeg;
  const size_t frame = huge_jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  huge_jpeg.replace(frame + 5, 4, "\x75\x30\x75\x30");
  write_file(work / "huge.jpg", huge_jpeg);
  std::string huge_png = read_file(*sources / "square.png");
  huge_png.replace(16, 8, std::string("\0\0\x75\x30\0\0\x75\x30", 8));
  write_file(work / "huge.png", huge_png);
  const struct {
    const char* source;
    std::string error;
  } cases[] = {{"cut.jpg", "cut.jpg : n'est pas une image lisible (JPEG tronqué ou abîmé)\n"},
               {"corrupt.jpg", "corrupt.jpg : n'est pas une image lisible (JPEG tronqué ou abîmé)\n"},
               {"huge.jpg", "huge.jpg : 30000 × 30000 pixels, trop grande (64 millions de pixels au plus)\n"},
               {"huge.png", "huge.png : 30000 × 30000 pixels, trop grande (64 millions de pixels au plus)\n"}};
  for (const auto& c : cases) {
    const ProgramRun run = korandel({"fit", c.source, "out.bmp"});
    EXPECT_EQ(run.status, 2) << c.source;
    EXPECT_EQ(run.standard_error, c.error);
    EXPECT_FALSE(file_exists(work / "out.bmp"));
  }
}

// An ICC profile made by Little CMS, as a file.
std::string profile_file(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TEST_F(Fit, AColourProfileGivesTheSameLight) {
  // The same colours in sRGB and in Adobe RGB (1998) (its primaries, D65 white and a gamma of 563/256), converted
  // and tagged by ImageMagick, in PNG (iCCP) and JPEG (APP2): the same bits lit. Pure green is (144, 255, 60) in
  // Adobe RGB, whose red would light if the profile were ignored.
  write_file(*sources / "srgb.icc", profile_file(cmsCreate_sRGBProfile()));
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  write_file(*sources / "adobe.icc", profile_file(cmsCreateRGBProfile(&white, &primaries, curves)));
  cmsFreeToneCurve(gamma);
  make({"-size", "640x480", "xc:lime", "-fill", "red", "-draw", "rectangle 0,0 159,479", "-fill", "rgb(230,200,40)",
        "-draw", "rectangle 160,0 319,239", "-fill", "rgb(60,90,200)", "-draw", "rectangle 320,0 479,239", "-fill",
        "white", "-draw", "rectangle 160,240 319,479", "colours.png"});
  make({"colours.png", "-quality", "100", "-sampling-factor", "1x1", "colours.jpg"});
  for (const char* format : {"png", "jpg"}) {
    const std::string tagged = std::string("adobe.") + format;
    make({"colours.png", "-profile", "srgb.icc", "-profile", "adobe.icc", "-quality", "100", "-sampling-factor", "1x1",
          tagged});
    const Bmp plain = fitted(std::string("colours.") + format, {"--dither", "none"});
    const Bmp adobe = fitted(tagged, {"--dither", "none"});
    EXPECT_TRUE(adobe.bytes == plain.bytes) << format;
    EXPECT_EQ(adobe.lit_share(0, 287, 0, 330, 400), 0.0) << "the green's red, " << format;
  }
}

TEST_F(Fit, RowsOfAnyLengthAreReadAtTheirOwnPitch) {
  // 641 pixels a row (1,923 bytes: BMP pads its rows to 1,924), black left of column 320 and white from it: the
  // edge stays in one column on every row.
  make({"-size", "641x481", "xc:black", "-fill", "white", "-draw", "rectangle 320,0 640,480", "edge.png"});
  make({"edge.png", "-type", "TrueColor", "edge.bmp"});
  write_file(*sources / "edge.jpg", jpeg_file(rgb_samples(sources->path, "edge.png"), 641, 481, JCS_YCbCr, false));
  for (const char* source : {"edge.png", "edge.bmp", "edge.jpg"}) {
    const Bmp picture = fitted(source, {"--stretch", "--dither", "none"});
    int first_lit = -1;
    for (int x = 0; x < WIDTH && first_lit < 0; ++x) first_lit = picture.at(x, 0)[0] ? x : -1;
    EXPECT_NEAR(first_lit, 200, 1) << source;
    for (int y = 1; y < 287; ++y) {
      ASSERT_EQ(picture.at(first_lit, y)[0], 255) << source << ", row " << y;
      ASSERT_EQ(picture.at(first_lit - 1, y)[0], 0) << source << ", row " << y;
    }
  }
}

TEST_F(Fit, ABoardSizedSourceIsTakenAsItIs) {
  // The circle test card, 400 x 288 and 400 x 287: whatever the shape asked for, every shown pixel as it is.
  ASSERT_EQ(korandel({"pattern", "circle", "card.bmp"}).status, 0);
  const Bmp card(read_file(work / "card.bmp"));
  ASSERT_EQ(run_program({CONVERT, "card.bmp", "-crop", "400x287+0+0", "+repage", "card287.png"}, work.path, "").status,
            0);
  for (const char* source : {"card.bmp", "card287.png"}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--crop"}, {"--stretch"}, {"--square-pixels"}, {"--dither", "ordered"}}) {
      std::vector<std::string> arguments = {"fit", source, "fitted.bmp"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      ASSERT_EQ(korandel(arguments).status, 0);
      EXPECT_TRUE(Bmp(read_file(work / "fitted.bmp")).bytes == card.bytes) << source << " " << options.size();
    }
  }
}

TEST_F(Fit, ATopDownBmpIsReadRightSideUp) {
  // The bars as a top-down BMP (a negative height, the first row at the top): build, verify and fit read it as
  // the bottom-up one.
  ASSERT_EQ(korandel({"pattern", "bars", "bars.bmp"}).status, 0);
  ASSERT_EQ(korandel({"pattern", "crosshatch", "hatch.bmp"}).status, 0);
  const Bmp bars(read_file(work / "bars.bmp"));
  std::string top_down = bars.bytes.substr(0, bars.pixel_offset);
  const int32_t negative = -HEIGHT;
  for (int i = 0; i < 4; ++i) top_down[22 + i] = static_cast<char>(static_cast<uint32_t>(negative) >> (8 * i) & 0xFF);
  for (int row = HEIGHT - 1; row >= 0; --row) {
    top_down += bars.bytes.substr(bars.pixel_offset + static_cast<size_t>(row) * WIDTH * 3, WIDTH * 3);
  }
  write_file(work / "topdown.bmp", top_down);
  ASSERT_EQ(korandel({"build", "bars.bmp", "hatch.bmp", "bottom-up.bin"}).status, 0);
  const ProgramRun built = korandel({"build", "topdown.bmp", "hatch.bmp", "top-down.bin"});
  ASSERT_EQ(built.status, 0) << built.standard_error;
  EXPECT_TRUE(read_file(work / "top-down.bin") == read_file(work / "bottom-up.bin"));
  EXPECT_EQ(korandel({"verify", "topdown.bmp", "hatch.bmp", "bottom-up.bin"}).status, 0);
  ASSERT_EQ(korandel({"fit", "topdown.bmp", "fitted.bmp"}).status, 0);
  EXPECT_TRUE(read_file(work / "fitted.bmp") == bars.bytes);
}

TEST_F(Fit, AnOutputNamedPngIsAPng) {
  // The same picture as the BMP, which build takes as it takes the BMP; any other name gets a BMP.
  const Bmp bmp = fitted("plasma.png");
  for (const char* name : {"out.png", "OUT.PNG"}) {
    ASSERT_EQ(korandel({"fit", *sources / "plasma.png", name}).status, 0);
    EXPECT_EQ(read_file(work / name).substr(0, 8), "\x89PNG\r\n\x1a\n");
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(read_png_pixels(work / name, width, height, rgb));
    ASSERT_EQ(width, WIDTH);
    ASSERT_EQ(height, HEIGHT);
    int differing = 0;
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        for (int c = 0; c < 3; ++c) differing += rgb[(static_cast<size_t>(y) * WIDTH + x) * 3 + c] != bmp.at(x, y)[c];
      }
    }
    EXPECT_EQ(differing, 0) << name;
  }
  ASSERT_EQ(korandel({"build", "out.png", "out.bmp", "png.bin"}).status, 0);
  ASSERT_EQ(korandel({"build", "out.bmp", "out.bmp", "bmp.bin"}).status, 0);
  EXPECT_TRUE(read_file(work / "png.bin") == read_file(work / "bmp.bin"));
  ASSERT_EQ(korandel({"fit", *sources / "plasma.png", "out.picture"}).status, 0);
  EXPECT_EQ(read_file(work / "out.picture").substr(0, 2), "BM");
}

}  // namespace
