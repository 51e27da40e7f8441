#include "pictures/picture_files.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/child_process.h"
#include "support/required_tools.h"

#include "console/cp850.h"
#include "pictures/orientation.h"
#include "files/atomic_file.h"

namespace {

namespace fs = std::filesystem;

uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

TEST(PictureBmp, IsA24BitBottomUpBmpWhosePixelArrayEndsTheFile) {
  Picture picture;
  picture.at(0, 0) = {1, 2, 3};      // top left
  picture.at(399, 287) = {4, 5, 6};  // bottom right
  const std::string bytes = picture_bmp_bytes(picture);
  ASSERT_EQ(bytes.size(), 54u + 345600u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(u32_at(bytes, 2), 345654u);
  EXPECT_EQ(u32_at(bytes, 10), 54u);
  EXPECT_EQ(u32_at(bytes, 14), 40u);
  EXPECT_EQ(u32_at(bytes, 18), 400u);
  EXPECT_EQ(u32_at(bytes, 22), 288u);
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(u32_at(bytes, 30), 0u);
  // The bottom row comes first, each pixel blue, green, red; the top row's last pixel ends the file.
  EXPECT_EQ(bytes.substr(54 + 399 * 3, 3), "\x06\x05\x04");
  EXPECT_EQ(bytes.substr(54 + 287 * 1200, 3), "\x03\x02\x01");
}

TEST(PictureFiles, SavedPicturesLoadBackPixelForPixel) {
  std::string pattern = (fs::temp_directory_path() / "korandel-pictures-XXXXXX").string();
  const fs::path directory = ::mkdtemp(pattern.data());
  Picture picture;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 400), static_cast<uint8_t>(i * 7)};
  }
  std::string reason;
  ASSERT_TRUE(write_file_atomically((directory / "p.bmp").string(), picture_bmp_bytes(picture), reason)) << reason;
  Picture loaded;
  ASSERT_TRUE(read_picture_file((directory / "p.bmp").string(), loaded, reason)) << reason;
  EXPECT_TRUE(loaded.pixels == picture.pixels);
  // Problems say what is wrong; the commands put the file's name in front.
  EXPECT_FALSE(read_picture_file((directory / "none.png").string(), loaded, reason));
  EXPECT_EQ(reason, "introuvable");
  EXPECT_FALSE(write_file_atomically((directory / "none" / "p.bmp").string(), picture_bmp_bytes(picture), reason));
  EXPECT_EQ(reason, cp850("écriture impossible : dossier introuvable"));
  fs::remove_all(directory);
}

TEST(PictureFiles, PicturesInMemoryOfAnotherSizeAreRefused) {
  Picture picture;
  std::string bytes = picture_bmp_bytes(picture);
  bytes[18] = static_cast<char>(144);  // width 144: the file is then longer than its pixels need
  bytes[19] = 0;
  std::string reason;
  EXPECT_FALSE(picture_from_bytes(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), picture,
                                  reason));
  EXPECT_EQ(reason, cp850("144 × 288 pixels, 400 × 288 attendus"));
  const std::string junk = "GIF89a not really";
  EXPECT_FALSE(picture_from_bytes(std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()), picture,
                                  reason));
  EXPECT_EQ(reason, "n'est pas une image lisible");
}

// A malformed GIF of 400 x 288 on which SDL2_image 2.6's GIF reader frees memory it does not own.
const std::string CRASHING_GIF = std::string(
    "\x47\x49\x46\x38\x39\x61\x47\x00\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x90\x01\x20\x01\x00\x08"
    "\xfe\x00\x07\x08\x1c\x48\xb0\xe0\x40\x00\x03\x10\x26\x5c\x08\xa0\x21\xc3\x84\x0d\x23\x02\x20\xd0"
    "\x90\xa2\xc5\x89\x17\x09\x68\xb4\xa8\x1c\x59\xa0\xa4\xc9\x93\x10\x4a\xa6\x2c\xb0\x32\xa5\xcb\x97"
    "\x10\x62\xca\x9c\x19\x53\x82\x4c\x9b\x36\x21\x4c\xd0\x09\xc1\xe6\x4e\x09\x40\x75\x4a\xd8\x49\xb4"
    "\xe8\x84\xa1\x13\x8e\x26\x45\x9a\xb4\xa9\x53\x0a\x13\xa0\x4a\xa5\x40\xb5\xaa\xd5\xab\x54\x7f\x50"
    "\xd0\xca\x75\xeb\x0f\xae\x5f\xc3\x8a\xfd\x0a\xe4\x47\x59\xb3\x66\xcf\x02\x59\xcb\xb6\x6d\x5b\x22"
    "\x6f\xd7\xc2\x9d\x0b\x84\x08\x5d\xbb\x78\xf3\xea\x25\xc2\xc4\x6e\xdf\xbe\x7c\xf9\xfe\xfd\x2b\x98"
    "\x09\x60\xc3\x83\x11\x2b\x46\xdc\x84\x49\x63\xc7\x90\x9b\x48\x8e\x2c\xb9\xb2\x65\xc9\x50\x6f\x90"
    "\x23\x45\x02\x27\x49\x1c\x25\xcb\xe3\x30\x5d\xb2\xbc\xd9\x73\x66\x50\x9f\x3c\x9b\x1f\x05\x0a\x74"
    "\xfa\x50\xa4\xd7\xa7\x2b\x75\xca\x3d\xaa\xf7\xa4\x52\xc1\xfe\x7b\xa7\x0a\xfe\x6a\xd7\xac\x5d\xbf"
    "\x7a\x1d\xcb\x3e\xec\x5a\xc1\xc5\x2a\xbb\x1e\xcc\xa4\xb5\x8b\xbb\xb8\x6b\xbb\xba\x9b\xbb\xbe\xdb"
    "\x6d\x52\x1b\xb5\x6c\x98\xc2\xda\x5a\xbc\xc4\x8b\xb5\x6a\xea",
    279);

std::span<const uint8_t> as_bytes(const std::string& bytes) {
  return std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A PNG of 400 x 288 (so that its header passes) cut short after its header chunks, on which SDL2_image 2.6's
// PNG reader, ignoring the short read, would parse the same stale bytes for ever.
const std::string TRUNCATED_PNG = std::string(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x01\x90\x00\x00\x01\x20"
    "\x01\x03\x00\x00\x00\xa0\xbb\xb7\xfa\x00\x00\x00\x04\x67\x41\x4d\x41\x00\x00\xb1\x8f\x0b\xfc\x61"
    "\x05\x00\x00\x00\x20\x63\x48\x52\x4d\x00\x00\x7a\x26\x00\x00\x80\x84\x00\x00\xfa\x00\x00\x00\x80"
    "\xe8\x00\x00\x75\x30\x00\x00\xea\x60\x00\x00\x3a\x98\x00\x00\x17\x70\x9c\xba\x51\x3c\x00\x00\x00"
    "\x06\x50\x4c\x54\x45\xff\x00\x00\xff\xff\xff\x41\x1d\x34\x11\x00\x00\x00\x01\x62\x4b\x47\x44\x01"
    "\x82",
    121);

TEST(PictureFiles, AFileCutShortEndsTheReadingInThisProcess) {
  Picture picture;
  std::string reason;
  EXPECT_FALSE(picture_from_bytes(as_bytes(TRUNCATED_PNG), picture, reason));
  EXPECT_EQ(reason, "n'est pas une image lisible");
}

TEST(PictureFiles, AReaderThatCrashesGivesARefusal) {
  Picture picture;
  std::string reason;
  // Read in this process, the file would end the test with a crash.
  EXPECT_FALSE(picture_from_bytes_apart(as_bytes(CRASHING_GIF), picture, reason));
  EXPECT_EQ(reason.rfind("n'est pas une image lisible", 0), 0u) << reason;
  // The same process goes on reading pictures.
  const std::string bmp = picture_bmp_bytes(Picture{});
  EXPECT_TRUE(picture_from_bytes_apart(as_bytes(bmp), picture, reason)) << reason;
}

TEST(PictureFiles, AFileThatDeclaresAHugePictureIsRefusedByItsHeaderAlone) {
  // A 24-bit BMP header of 400 x 9,830,688 pixels (11 GiB) with a few rows behind it.
  std::string bytes = picture_bmp_bytes(Picture{}).substr(0, 54 + 3 * 1200);
  bytes[24] = static_cast<char>(0x96);
  Picture picture;
  std::string reason;
  EXPECT_FALSE(picture_from_bytes(as_bytes(bytes), picture, reason));
  EXPECT_EQ(reason, cp850("400 × 9830688 pixels, 400 × 288 attendus"));
}

TEST(PictureFiles, AFileThatDeclaresAHugePictureIsRefusedWithoutItsMemory) {
  // A GIF whose screen is 400 x 288 but whose one image is 65,535 x 65,535 pixels (4 GiB at a byte a pixel):
  // a size only the reader finds.
  const std::string gif = std::string(
      "GIF89a\x90\x01\x20\x01\x80\x00\x00"  // screen 400 x 288, a colour table of two
      "\x00\x00\x00\xff\xff\xff"              // black, white
      "\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00"  // the image: at 0, 0, 65,535 x 65,535
      "\x02\x02\x44\x01\x00\x3b",             // a little data, the end
      35);
  Picture picture;
  std::string reason;
  // Had the reader been given the memory, the picture would be refused for its size instead.
  EXPECT_FALSE(picture_from_bytes_apart(as_bytes(gif), picture, reason));
  EXPECT_EQ(reason.rfind("n'est pas une image lisible", 0), 0u) << reason;
}

}  // namespace

namespace {

// The picture file of `surface` (freed here) as `save` writes it into memory.
std::string saved(SDL_Surface* surface, const std::function<int(SDL_Surface*, SDL_RWops*)>& save) {
  std::vector<uint8_t> area(1 << 20);
  SDL_RWops* out = SDL_RWFromMem(area.data(), static_cast<int>(area.size()));
  EXPECT_EQ(save(surface, out), 0) << SDL_GetError();
  const auto length = static_cast<size_t>(SDL_RWtell(out));
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  return std::string(reinterpret_cast<const char*>(area.data()), length);
}

// A 7 x 5 surface of `format` whose pixel (x, y) is red 30 x, green 40 y, blue 7, alpha 50 x + 5 when it has one.
SDL_Surface* small_surface(Uint32 format) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, format);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const Uint32 pixel = SDL_MapRGBA(surface->format, static_cast<Uint8>(30 * x), static_cast<Uint8>(40 * y), 7,
                                       static_cast<Uint8>(50 * x + 5));
      std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                  &pixel, surface->format->BytesPerPixel);
    }
  }
  return surface;
}

// The source's red, green and alpha (255 when it has none) copied into the picture's top left, and its width and
// height into the bottom right pixel: the work runs in the reading child, so only the picture tells what it saw.
Picture copy_into_corner(const SourcePixels& source) {
  source.wait_for_rows(source.height);
  Picture picture;
  const size_t step = source.has_alpha ? 4 : 3;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* pixel = source.pixels + y * source.row_bytes + x * step;
      picture.at(x, y) = {pixel[0], pixel[1], source.has_alpha ? pixel[3] : uint8_t{255}};
    }
  }
  picture.at(399, 287) = {static_cast<uint8_t>(source.width), static_cast<uint8_t>(source.height), 0};
  return picture;
}

TEST(SourcePictures, AreReadAtAnySizeWithTheirAlpha) {
  const struct {
    const char* name;
    std::string file;
    bool alpha;
  } cases[] = {
      {"24-bit BMP", saved(small_surface(SDL_PIXELFORMAT_RGB24), [](SDL_Surface* s, SDL_RWops* o) {
         return SDL_SaveBMP_RW(s, o, 0);
       }), false},
      {"RGBA PNG", saved(small_surface(SDL_PIXELFORMAT_RGBA32), [](SDL_Surface* s, SDL_RWops* o) {
         return IMG_SavePNG_RW(s, o, 0);
       }), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture;
    std::string reason;
    ASSERT_TRUE(source_picture_from_bytes_apart(as_bytes(c.file), {copy_into_corner}, picture, reason)) << reason;
    EXPECT_TRUE(picture.at(399, 287) == (Rgb{7, 5, 0}));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        const Rgb expected{static_cast<uint8_t>(30 * x), static_cast<uint8_t>(40 * y),
                           static_cast<uint8_t>(c.alpha ? 50 * x + 5 : 255)};
        ASSERT_TRUE(picture.at(x, y) == expected) << x << ", " << y;
      }
    }
  }
}

TEST(SourcePictures, EmptyHugeAndUnreadableSourcesAreRefused) {
  Picture picture;
  std::string reason;
  // A BMP header of 0 x 288 pixels.
  std::string empty = picture_bmp_bytes(Picture{});
  empty[18] = empty[19] = 0;
  EXPECT_FALSE(source_picture_from_bytes_apart(as_bytes(empty), {copy_into_corner}, picture, reason));
  EXPECT_FALSE(reason.empty());
  // A PNG header of 100,000 x 100,000 pixels: 40 GB that the reader is not given.
  std::string huge = saved(small_surface(SDL_PIXELFORMAT_RGBA32), [](SDL_Surface* s, SDL_RWops* o) {
    return IMG_SavePNG_RW(s, o, 0);
  });
  const char size[8] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0), 0, 1, static_cast<char>(0x86),
                        static_cast<char>(0xA0)};
  huge.replace(16, 8, size, 8);
  EXPECT_FALSE(source_picture_from_bytes_apart(as_bytes(huge), {copy_into_corner}, picture, reason));
  EXPECT_EQ(reason, cp850("100000 × 100000 pixels, trop grande (64 millions de pixels au plus)"));
  // The crashing GIF costs a refusal here too.
  EXPECT_FALSE(source_picture_from_bytes_apart(as_bytes(CRASHING_GIF), {copy_into_corner}, picture, reason));
}

}  // namespace

namespace {

// A PNG made by ImageMagick from `arguments` (its output file's name last, with a format prefix), its bytes;
// empty when it could not be made.
std::string made_by_imagemagick(const fs::path& directory, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "/usr/bin/convert");
  const ChildRun run = run_child(arguments, directory.string(), "/dev/null", current_environment(),
                                 TOOL_DEADLINE_SECONDS);
  EXPECT_EQ(run.status, 0) << run.standard_error;
  const std::string name = arguments.back().substr(arguments.back().find(':') + 1);
  std::ifstream file(directory / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The RGBA bytes of a source as the work sees it, alpha 255 when it has none, row after row.
std::vector<uint8_t> rgba_of(const SourcePixels& source) {
  source.wait_for_rows(source.height);
  std::vector<uint8_t> rgba;
  const size_t step = source.has_alpha ? 4 : 3;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint8_t* pixel = source.pixels + y * source.row_bytes + x * step;
      rgba.insert(rgba.end(), {pixel[0], pixel[1], pixel[2], source.has_alpha ? pixel[3] : uint8_t{255}});
    }
  }
  return rgba;
}

// The RGBA bytes SDL2_image decodes from a file, converted to RGBA by SDL as the reader converts what it cannot
// see in place, row after row.
std::vector<uint8_t> rgba_by_sdl_image(const std::string& file, int& width, int& height) {
  SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
  EXPECT_NE(loaded, nullptr) << IMG_GetError();
  if (loaded == nullptr) return {};
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  width = rgba->w;
  height = rgba->h;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    bytes.insert(bytes.end(), row, row + rgba->w * 4);
  }
  SDL_FreeSurface(rgba);
  return bytes;
}

TEST(PngSources, LibspngDecodesThePixelsAndAlphaThatSdlImageDecodes) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/convert");
  std::string pattern = (fs::temp_directory_path() / "korandel-png-XXXXXX").string();
  const fs::path directory = ::mkdtemp(pattern.data());
  // A plasma (every filter of PNG's rows has its turn), an alpha ramp to give it translucency, and the header
  // each file must have (bit depth, colour type, interlace, a transparency chunk) to be the case it is named.
  const std::vector<std::string> plasma = {"-size", "301x203", "-seed", "5", "plasma:red-blue"};
  const std::vector<std::string> ramp = {"(", "-size", "301x203", "gradient:white-black", ")", "-alpha",
                                         "off",   "-compose", "copy_opacity", "-composite"};
  // A transparent rectangle, and an alpha in four steps, each leaving few enough colours for a palette.
  const std::vector<std::string> hole = {"(",          "-size", "301x203", "xc:white", "-fill", "black", "-draw",
                                         "rectangle 20,20 120,90", ")", "-alpha", "off", "-compose",
                                         "copy_opacity", "-composite"};
  const std::vector<std::string> steps = {"(",   "-size",    "301x203",      "gradient:white-black", "-posterize",
                                          "4",   ")",        "-alpha",       "off",
                                          "-compose", "copy_opacity", "-composite"};
  auto with = [](std::vector<std::string> first, const std::vector<std::vector<std::string>>& more) {
    for (const auto& part : more) first.insert(first.end(), part.begin(), part.end());
    return first;
  };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    uint8_t depth, colour_type, interlace;
    bool transparency_chunk;
  } cases[] = {
      {"RGB", with(plasma, {{"PNG24:rgb.png"}}), 8, 2, 0, false},
      {"RGBA", with(plasma, {ramp, {"PNG32:rgba.png"}}), 8, 6, 0, false},
      {"palette with one transparent entry", with(plasma, {hole, {"-colors", "12", "PNG8:keyed.png"}}), 8, 3, 0, true},
      {"palette with translucent entries",
       with(plasma, {{"-colors", "12"}, steps, {"-depth", "8", "PNG:translucent.png"}}), 8, 3, 0, true},
      {"16-bit RGB", with(plasma, {{"-depth", "16", "PNG48:rgb16.png"}}), 16, 2, 0, false},
      {"16-bit RGBA", with(plasma, {ramp, {"-depth", "16", "PNG64:rgba16.png"}}), 16, 6, 0, false},
      {"grey", with(plasma, {{"-colorspace", "gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8",
                              "PNG:grey.png"}}),
       8, 0, 0, false},
      {"2-bit palette", with(plasma, {{"-colors", "4", "-define", "png:bit-depth=2", "PNG8:four.png"}}), 2, 3, 0, false},
      {"interlaced RGB", with(plasma, {{"-interlace", "PNG", "PNG24:interlaced.png"}}), 8, 2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = made_by_imagemagick(directory, c.arguments);
    ASSERT_GE(file.size(), 33u);
    ASSERT_EQ(static_cast<uint8_t>(file[24]), c.depth);
    ASSERT_EQ(static_cast<uint8_t>(file[25]), c.colour_type);
    ASSERT_EQ(static_cast<uint8_t>(file[28]), c.interlace);
    ASSERT_EQ(file.find("tRNS") != std::string::npos, c.transparency_chunk);
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = rgba_by_sdl_image(file, width, height);
    ASSERT_EQ(width, 301);
    ASSERT_EQ(height, 203);
    std::vector<uint8_t> decoded;
    Picture picture;
    ASSERT_TRUE(source_png_from_bytes(as_bytes(file),
                                      {[&decoded](const SourcePixels& source) {
                                        decoded = rgba_of(source);
                                        return Picture{};
                                      }},
                                      picture));
    ASSERT_EQ(decoded.size(), expected.size());
    const auto differ = std::mismatch(decoded.begin(), decoded.end(), expected.begin());
    EXPECT_TRUE(differ.first == decoded.end()) << "byte " << differ.first - decoded.begin();
  }
  fs::remove_all(directory);
}

TEST(PngSources, APngCutShortInItsPixelsIsRefused) {
  KORANDEL_REQUIRE_TOOLS("/usr/bin/convert");
  std::string pattern = (fs::temp_directory_path() / "korandel-png-XXXXXX").string();
  const fs::path directory = ::mkdtemp(pattern.data());
  const std::string file =
      made_by_imagemagick(directory, {"-size", "1500x1000", "-seed", "5", "plasma:", "PNG24:plasma.png"});
  fs::remove_all(directory);
  // The rows decoded before the cut are being worked on when the decoding fails: the work's result is dropped.
  const std::string cut = file.substr(0, file.size() / 2);
  bool worked = false;
  const auto work = [&worked](const SourcePixels& source) {
    source.wait_for_rows(source.height);
    worked = true;
    return Picture{};
  };
  Picture picture;
  EXPECT_FALSE(source_png_from_bytes(as_bytes(cut), {work}, picture));
  EXPECT_TRUE(worked);
  std::string reason;
  EXPECT_FALSE(source_picture_from_bytes_apart(as_bytes(cut), {work}, picture, reason));
  EXPECT_EQ(reason, "n'est pas une image lisible");
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
  // One image directory holding `entry`, in little-endian ("II") or big-endian ("MM") order.
  auto block = [](bool little, uint16_t tag, uint16_t type, uint32_t count, uint16_t value) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t number, int size) {
      for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<uint8_t>(number >> (8 * (little ? i : size - 1 - i))));
      }
    };
    bytes.push_back(little ? 'I' : 'M'), bytes.push_back(little ? 'I' : 'M');
    put(42, 2), put(8, 4), put(1, 2), put(tag, 2), put(type, 2), put(count, 4), put(value, 2), put(0, 2), put(0, 4);
    return bytes;
  };
  const struct {
    std::vector<uint8_t> tiff;
    int orientation;
  } cases[] = {
      {block(true, 0x0112, 3, 1, 6), 6},
      {block(false, 0x0112, 3, 1, 8), 8},
      {block(false, 0x0112, 3, 1, 9), 1},   // no such orientation
      {block(true, 0x0112, 4, 1, 6), 1},    // not a 16-bit number
      {block(true, 0x0110, 3, 1, 6), 1},    // another tag
      {{'I', 'I', 42, 0, 200, 0, 0, 0}, 1},  // a directory past the end
      {{'X', 'X', 42, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exif_orientation(c.tiff), c.orientation);
  // Cut anywhere, a block gives no orientation rather than a read past its end.
  const std::vector<uint8_t> whole = block(true, 0x0112, 3, 1, 3);
  for (size_t length = 0; length < whole.size(); ++length) {
    EXPECT_EQ(exif_orientation(std::span(whole).first(length)), length >= 22 ? 3 : 1) << length;
  }
}

}  // namespace
