/*
 * Tests run_command end to end, with in-memory streams, in a fresh temporary directory that each
 * test gets, seeded with two pictures and the image built from them. The fixture writes the input
 * files, runs a command, and hands back its status and both streams. Expected texts pass through
 * shown so they match what the commands write in the locale's character set. Checksums are worked
 * out here rather than taken from the code under test. The failure cases compare a snapshot of the
 * directory before and after, so any file a failing command wrote, replaced or removed would show.
 */
#include "shell/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "eprom/image.h"
#include "pictures/picture_files.h"

namespace {

namespace fs = std::filesystem;

// A text as the commands write it on the standard streams.
std::string shown(std::string_view readable) { return to_locale_text(cp850(readable)); }

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps every byte as given. The temporary stream closes at the end of the statement,
// so the file is complete before the next line reads it.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit BMP of any size, rows padded to 4 bytes, every pixel grey.
std::string grey_bmp(uint32_t width, uint32_t height) {
  // Each row rounds width × 3 up to a multiple of 4. For width 401: 1203 becomes 1204, and size is
  // 54 + 1204 × 288 = 346,806.
  const uint32_t row = (width * 3 + 3) / 4 * 4, size = 54 + row * height;
  std::string bytes = "BM";
  // Appends `v` little-endian, lowest byte first, as BMP headers store their fields.
  auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  // File header: total size, the two reserved 16-bit fields as one zero, and pixel data at offset
  // 54. Then the 40-byte info header with width and height.
  u32(size), u32(0), u32(54), u32(40), u32(width), u32(height);
  // Planes 1 and 24 bits per pixel, each a 16-bit little-endian field.
  bytes += {1, 0, 24, 0};
  // No compression, the pixel data size, the two resolution fields, and zero for both palette
  // colour counts.
  u32(0), u32(row * height), u32(2835), u32(2835), u32(0), u32(0);
  // The padding bytes are grey too, so they need no separate writing.
  bytes += std::string(row * height, '\x90');
  return bytes;
}

// A linear congruential sequence, wrapping modulo 2^32 through unsigned overflow, gives each pixel
// three bytes of the new state. The same seed always gives the same picture, so seeds 1 and 2 give
// two different, repeatable pictures.
Picture varied_picture(uint32_t seed) {
  Picture picture;
  uint32_t x = seed;
  for (Rgb& pixel : picture.pixels) {
    x = x * 1664525u + 1013904223u;
    pixel = {static_cast<uint8_t>(x >> 24), static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 8)};
  }
  return picture;
}

// The checksums line of an image, worked out here: the plain byte sum, and the CRC-32 bit by bit (reflected
// polynomial EDB88320, starting from and ending with all ones).
std::string checksums(const ImageBytes& image) {
  // The sum wraps modulo 2^32. Its 16-bit form is just the low half.
  uint32_t sum = 0, crc = 0xFFFFFFFF;
  for (const uint8_t byte : image) {
    sum += byte;
    crc ^= byte;
    // Shifts one bit at a time, folding in the polynomial whenever the bit shifted out is one.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0u);
  }
  char text[80];
  // The final CRC is the complement of the register, as the comment above this function says.
  std::snprintf(text, sizeof text, "somme : 0x%08X (16 bits : 0x%04X), CRC-32 : 0x%08X", sum, sum & 0xFFFF, ~crc);
  return text;
}

// What one run gave: the exit status, then everything written to standard output and to standard
// error.
struct CommandRun {
  int status;
  std::string output, error;
};

// The commands in a fresh directory holding a.bmp and b.bmp (whose top left pixels are black) and the image
// they make, e.bin.
struct CommandsTest : testing::Test {
  fs::path directory;
  Picture picture_1 = varied_picture(1), picture_2 = varied_picture(2);
  ImageBytes image;

  // Runs before each test. Every file is written and the image built only after the top left
  // pixels are set black, so a.bmp, b.bmp and e.bin agree with each other.
  CommandsTest() {
    std::string pattern = (fs::temp_directory_path() / "korandel-commands-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable buffer of a std::string rather than
    // a literal.
    directory = ::mkdtemp(pattern.data());
    picture_1.at(0, 0) = picture_2.at(0, 0) = Rgb{};
    write_bytes(directory / "a.bmp", picture_bmp_bytes(picture_1));
    write_bytes(directory / "b.bmp", picture_bmp_bytes(picture_2));
    image = build_image(picture_1, picture_2);
    // A bare name, because write_image places it under the test directory.
    write_image("e.bin", image);
  }
  // Removing the whole directory leaves nothing behind for the next test.
  ~CommandsTest() override { fs::remove_all(directory); }

  // The full path, in the form the commands take it and echo it back in their reports.
  std::string at(const std::string& name) const { return (directory / name).string(); }
  void write_image(const std::string& name, const ImageBytes& bytes) {
    write_bytes(directory / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  CommandRun run(const std::vector<std::string>& arguments) {
    std::ostringstream output, error;
    const int status = run_command(arguments, output, error);
    return {status, output.str(), error.str()};
  }
  // A snapshot mapping each name in the directory to its contents, with subdirectories marked.
  // Comparing two snapshots catches any file created, removed or changed.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(directory)) {
      all[entry.path().filename().string()] = entry.is_regular_file() ? contents(entry.path()) : "(directory)";
    }
    return all;
  }
};

// --version itself is checked through the real binary (CommandLine.HelpAndVersion).
TEST_F(CommandsTest, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string problem;  // the first line on standard error; "" for none
  };
  // Each case gives arguments, the expected status, and the first line expected on standard error.
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"-h"}, 0, ""},
      {{"decode", "--help"}, 0, ""},
      {{"--", "--help"}, 0, ""},
      {{"frob"}, 2, "korandel : commande inconnue « frob »"},
      {{"--", "frob"}, 2, "korandel : commande inconnue « frob »"},
      {{"--"}, 2, "korandel : commande manquante"},
      {{"-x"}, 2, "korandel : option inconnue « -x »"},
      {{"build", "-q", "a", "b", "c"}, 2, "korandel : option inconnue « -q »"},
      {{"build", "a", "b"}, 2, "korandel : build : 3 fichiers attendus, 2 donnés"},
      {{"build", "a", "", "c"}, 2, "korandel : « » : nom de fichier vide"},
      {{"pattern", "bars", ""}, 2, "korandel : « » : nom de fichier vide"},
      {{"verify", "a"}, 2, "korandel : verify : 3 fichiers attendus, 1 donné"},
      {{"decode", "a", "b", "c", "d"}, 2, "korandel : decode : 3 fichiers attendus, 4 donnés"},
      {{"--version", "x"}, 2, "korandel : --version ne prend pas d'argument"},
  };
  for (const Case& c : cases) {
    const CommandRun result = run(c.arguments);
    // Labels any failure with the first one or two arguments, so the failing case can be found.
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0) {
      // The usage goes to standard output when asked for; a usage error only says where it is.
      EXPECT_EQ(result.output.rfind(shown("usage : korandel "), 0), 0u) << result.output;
      EXPECT_NE(result.output.find("korandel decode EPROM IMAGE1 IMAGE2"), std::string::npos);
      EXPECT_EQ(result.error, "");
    } else {
      EXPECT_EQ(result.output, "");
      // Every usage error is its one problem line followed by the hint to ask for help.
      EXPECT_EQ(result.error, shown(c.problem + "\nEssayez « korandel --help ».\n"));
    }
  }
}

TEST_F(CommandsTest, BuildWritesTheImageOfThePicturesAndNothingElse) {
  // The source is renamed to -a.bmp and given after "--". The image must still match e.bin, so the
  // "--" is taken as the end of options and not read as a file.
  fs::rename(directory / "a.bmp", directory / "-a.bmp");
  const CommandRun result = run({"build", "--", at("-a.bmp"), at("b.bmp"), at("out.bin")});
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, at("out.bin") + " : " + checksums(image) + "\n");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(contents(directory / "out.bin"), contents(directory / "e.bin"));
  // Exactly four entries remain, so the build leaves no extra file in the target's directory.
  EXPECT_EQ(files().size(), 4u);  // -a.bmp, b.bmp, e.bin, out.bin: no temporary file left
}

TEST_F(CommandsTest, BuildReplacesAnImageAndKeepsItsPermissions) {
  write_bytes(directory / "old.bin", "old");
  // Mode 0640 is set on purpose, so the check below shows that replacing the file keeps its
  // permissions.
  fs::permissions(directory / "old.bin", fs::perms(0640));
  EXPECT_EQ(run({"build", at("a.bmp"), at("b.bmp"), at("old.bin")}).status, 0);
  EXPECT_EQ(contents(directory / "old.bin"), contents(directory / "e.bin"));
  EXPECT_EQ(fs::status(directory / "old.bin").permissions(), fs::perms(0640));
}

TEST_F(CommandsTest, VerifyOfTheIntactImageSaysSo) {
  const CommandRun result = run({"verify", at("a.bmp"), at("b.bmp"), at("e.bin")});
  EXPECT_EQ(result.status, 0);
  // 524288 is the full image size. All of its bytes match what the pictures build.
  EXPECT_EQ(result.output, at("e.bin") + shown(" : 524288 octets identiques ; ") + checksums(image) + "\n");
  EXPECT_EQ(result.error, "");
}

TEST_F(CommandsTest, VerifyNamesEachChangedByteInAddressOrder) {
  ImageBytes changed = image;
  // The changes are made out of address order on purpose. The report lists them sorted by EPROM
  // address (00000, 000F0, 0EA64, 10A64, 15300, 7FFFF), not by the order they were made. Address
  // 86784 is 15300 in hex.
  changed[86784] = 0x41;   // frame offset 320,000: the first filler byte
  changed[0] = 0x00;       // frame offset 0: sync
  changed[240] = 0xC8;     // frame offset 240: blank
  changed[68196] = 0xE1;   // line 20, byte 100: the top left pixel, first block
  changed[60004] = 0x04;   // line 332, byte 100: the same pixel, second block
  changed[524287] = 0x41;  // every address line set: frame offset 524,287, the last filler byte
  write_image("c.bin", changed);
  const CommandRun result = run({"verify", at("a.bmp"), at("b.bmp"), at("c.bin")});
  // Status 1 means the files differ. A difference is not trouble, so standard error stays empty.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output,
            at("c.bin") + shown(" : 6 octets différents sur 524288\n"
                                "adresse 00000, ligne 1, octet 0 : attendu 80, lu 00 ; synchro\n"
                                "adresse 000F0, ligne 1, octet 240 : attendu C0, lu C8 ; noir\n"
                                "adresse 0EA64, ligne 332, octet 100 : attendu C0, lu 04 ; 2e bloc, colonne 1, "
                                "rangée 1 : bits de type, image 2 bleu\n"
                                "adresse 10A64, ligne 20, octet 100 : attendu C0, lu E1 ; 1er bloc, colonne 1, "
                                "rangée 1 : image 1 rouge, image 2 vert\n"
                                "adresse 15300, après la trame, octet 0 : attendu 40, lu 41 ; remplissage\n"
                                "adresse 7FFFF, après la trame, octet 204287 : attendu 40, lu 41 ; remplissage\n"));
}

TEST_F(CommandsTest, VerifyListsAHundredDifferencesAndCountsTheRest) {
  struct Case {
    size_t changed;
    std::string first, last;
  };
  const Case cases[] = {
      {150, " : 150 octets différents sur 524288", "et 50 autres octets différents"},
      {101, " : 101 octets différents sur 524288", "et 1 autre octet différent"},
  };
  for (const Case& c : cases) {
    ImageBytes changed = image;
    // Flipping the low bit makes sure each byte differs from the original. These indices are image
    // addresses, so the lowest is 320,000, which is 4E200 in hex.
    for (size_t o = 0; o < c.changed; ++o) changed[320000 + o] ^= 0x01;
    write_image("c.bin", changed);
    const CommandRun result = run({"verify", at("a.bmp"), at("b.bmp"), at("c.bin")});
    EXPECT_EQ(result.status, 1);
    std::istringstream lines(result.output);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // One summary line, 100 listed bytes, and one line counting the rest.
    ASSERT_EQ(all.size(), 102u);
    EXPECT_EQ(all.front(), at("c.bin") + shown(c.first));
    EXPECT_EQ(all[1].substr(0, 14), "adresse 4E200,");
    EXPECT_EQ(all.back(), shown(c.last));
  }
}

TEST_F(CommandsTest, ReportsThatCannotBeWrittenAreTroubleOnStandardError) {
  std::ostringstream output, error;
  // With badbit already set, every write to output fails.
  output.setstate(std::ios::badbit);  // as standard output on a full disk
  // The report cannot be written, so the run ends with status 2 and not with verify's own result.
  EXPECT_EQ(run_command({"verify", at("a.bmp"), at("b.bmp"), at("e.bin")}, output, error), 2);
  EXPECT_EQ(error.str().rfind(shown("korandel : sortie standard : écriture impossible"), 0), 0u) << error.str();
}

TEST_F(CommandsTest, DecodeGivesPicturesThatBuildTheImageAgain) {
  const CommandRun result = run({"decode", at("e.bin"), at("d1.bmp"), at("d2.bmp")});
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, at("e.bin") + shown(" : trame conforme\n"));
  Picture decoded;
  std::string reason;
  ASSERT_TRUE(read_picture_file(at("d1.bmp"), decoded, reason)) << reason;
  EXPECT_EQ(decoded.at(0, 0), Rgb{});
  // Decoding gives full or empty channels only. Red is 255 when the source's red is above 128, and
  // 0 otherwise.
  EXPECT_EQ(decoded.at(5, 5).red, picture_1.at(5, 5).red > 128 ? 255 : 0);
  EXPECT_EQ(decoded.at(5, 287), Rgb{});
  // Rebuilding from the decoded pictures must give exactly e.bin, so decoding loses nothing that
  // the image holds.
  EXPECT_EQ(run({"build", at("d1.bmp"), at("d2.bmp"), at("again.bin")}).status, 0);
  EXPECT_EQ(contents(directory / "again.bin"), contents(directory / "e.bin"));
}

TEST_F(CommandsTest, DecodeTakesThePicturesFromTheFirstBlockAndListsEachDifferenceOfTheSecond) {
  // Three pixels known in both pictures: (1, 1) black in both (C0), (201, 101) black and white (D5), (400, 287)
  // white and black (EA), counted from 1 at the top left.
  Picture one = picture_1, two = picture_2;
  // at takes column then row, counted from 0, so (200, 100) is column 201, row 101 in the report.
  one.at(200, 100) = Rgb{};
  two.at(200, 100) = Rgb{255, 255, 255};
  one.at(399, 286) = Rgb{255, 255, 255};
  two.at(399, 286) = Rgb{};
  ImageBytes changed = build_image(one, two);
  // The same pixels in the second block: lines 332, 432 and 618, bytes 100, 300 and 499, at the EPROM addresses
  // the address lines give those frame offsets (169,572, 220,972 and 316,403).
  changed[0x0EA64] = 0xFF;
  changed[0x6BE2C] = 0xC0;
  changed[0x4D3F3] = 0xEB;
  write_image("c.bin", changed);
  const CommandRun result = run({"decode", at("c.bin"), at("d1.bmp"), at("d2.bmp")});
  // The second block disagrees with the first in three bytes, so decode reports them as anomalies
  // with status 1. Decode still writes the pictures.
  EXPECT_EQ(result.status, 1) << result.error;
  // The report lines are sorted by address (0EA64, 4D3F3, 6BE2C), not by line number (332, 618,
  // 432).
  EXPECT_EQ(result.output,
            at("c.bin") + shown(" : 3 anomalies sur 524288 octets\n"
                                "adresse 0EA64, ligne 332, octet 100 : attendu C0, lu FF ; 2e bloc, colonne 1, "
                                "rangée 1 : image 1 rouge, image 2 rouge, image 1 vert, image 2 bleu, image 1 bleu, "
                                "image 2 vert\n"
                                "adresse 4D3F3, ligne 618, octet 499 : attendu EA, lu EB ; 2e bloc, colonne 400, "
                                "rangée 287 : image 2 vert\n"
                                "adresse 6BE2C, ligne 432, octet 300 : attendu D5, lu C0 ; 2e bloc, colonne 201, "
                                "rangée 101 : image 2 rouge, image 2 bleu, image 2 vert\n"));
  // The pictures written are those of the first block.
  Picture decoded_1, decoded_2;
  std::string reason;
  ASSERT_TRUE(read_picture_file(at("d1.bmp"), decoded_1, reason)) << reason;
  ASSERT_TRUE(read_picture_file(at("d2.bmp"), decoded_2, reason)) << reason;
  // The pixels match the first block, not the bytes corrupted in the second block.
  EXPECT_EQ(decoded_1.at(0, 0), Rgb{});
  EXPECT_EQ(decoded_2.at(0, 0), Rgb{});
  EXPECT_EQ(decoded_1.at(200, 100), Rgb{});
  EXPECT_EQ(decoded_2.at(200, 100), (Rgb{255, 255, 255}));
  EXPECT_EQ(decoded_1.at(399, 286), (Rgb{255, 255, 255}));
  EXPECT_EQ(decoded_2.at(399, 286), Rgb{});
}

TEST_F(CommandsTest, TroubleNamesTheFileAndChangesNothing) {
  // One pixel wider than the 400 × 288 the commands accept.
  write_bytes(directory / "wide.bmp", grey_bmp(401, 288));
  write_bytes(directory / "text.bmp", "not a picture at all");
  // One byte short and one byte over the image size, so both size errors are exercised.
  write_bytes(directory / "short.bin", std::string(IMAGE_BYTES - 1, '\x40'));
  write_bytes(directory / "long.bin", std::string(IMAGE_BYTES + 1, '\x40'));
  fs::create_directory(directory / "folder");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);  // no writer: opening it to read would wait for ever
  // The signature and header of a PNG of 20,000 x 20,000 pixels, and no pixels at all.
  write_bytes(directory / "huge.png",
              std::string("\x89PNG\r\n\x1a\n\0\0\0\x0DIHDR\0\0\x4E\x20\0\0\x4E\x20\x08\x02\0\0\0", 29));
  // Taken once, before any case runs. Each case is compared against it, so every case must leave
  // the directory exactly as it was found.
  const auto before = files();
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{"build", at("wide.bmp"), at("b.bmp"), at("e.bin")}, at("wide.bmp") + " : 401 × 288 pixels, 400 × 288 attendus"},
      {{"build", at("a.bmp"), at("text.bmp"), at("new.bin")}, at("text.bmp") + " : n'est pas une image lisible"},
      {{"build", at("a.bmp"), at("none.bmp"), at("new.bin")}, at("none.bmp") + " : introuvable"},
      {{"build", at("fifo"), at("b.bmp"), at("new.bin")}, at("fifo") + " : n'est pas un fichier ordinaire"},
      {{"build", at("huge.png"), at("b.bmp"), at("new.bin")},
       at("huge.png") + " : 20000 × 20000 pixels, 400 × 288 attendus"},
      {{"verify", at("a.bmp"), at("b.bmp"), at("fifo")}, at("fifo") + " : n'est pas un fichier ordinaire"},
      {{"decode", at("fifo"), at("d1.bmp"), at("d2.bmp")}, at("fifo") + " : n'est pas un fichier ordinaire"},
      {{"build", at("folder"), at("b.bmp"), at("new.bin")}, at("folder") + " : est un répertoire"},
      {{"build", at("a.bmp"), at("b.bmp"), at("folder")}, at("folder") + " : est un répertoire"},
      {{"build", at("a.bmp"), at("b.bmp"), at("a.bmp")}, at("a.bmp") + " : même fichier que " + at("a.bmp")},
      {{"build", at("a.bmp"), at("b.bmp"), at("none/new.bin")},
       at("none/new.bin") + " : écriture impossible : dossier introuvable"},
      {{"verify", at("a.bmp"), at("b.bmp"), at("short.bin")}, at("short.bin") + " : 524287 octets, 524288 attendus"},
      {{"verify", at("a.bmp"), at("b.bmp"), at("long.bin")}, at("long.bin") + " : 524289 octets, 524288 attendus"},
      {{"verify", at("a.bmp"), at("b.bmp"), at("folder")}, at("folder") + " : est un répertoire"},
      {{"decode", at("long.bin"), at("d1.bmp"), at("d2.bmp")}, at("long.bin") + " : 524289 octets, 524288 attendus"},
      {{"decode", at("e.bin"), at("d1.bmp"), at("e.bin")}, at("e.bin") + " : même fichier que " + at("e.bin")},
      {{"decode", at("e.bin"), at("d.bmp"), at("d.bmp")}, at("d.bmp") + " : même fichier que " + at("d.bmp")},
      {{"decode", at("e.bin"), at("d.bmp"), at("./d.bmp")}, at("d.bmp") + " : même fichier que " + at("./d.bmp")},
      {{"decode", at("e.bin"), at("d1.bmp"), at("folder")}, at("folder") + " : est un répertoire"},
  };
  for (const Case& c : cases) {
    const CommandRun result = run(c.arguments);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, shown(c.problem + "\n"));
    // Even the cases that name the existing e.bin as output, or would write new.bin, must leave
    // every file as it was.
    EXPECT_EQ(files(), before);
  }
}

}  // namespace
