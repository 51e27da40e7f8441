// The real binary with redirected input, as people meet it: /dev/null as the keyboard, an output name that
// reaches inter.bin through a link, drive-like names, the last word of a finished build, and the locale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e/run_program.h"

namespace {

constexpr size_t PICTURE_BYTES = 400 * 288 * 3;
constexpr size_t IMAGE_BYTES = 524288;

bool all_ascii(const std::string& text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) > 127) return false;
  }
  return true;
}

// Two pictures with no header at all: only their last 345,600 bytes are read.
void make_pictures(const TemporaryDirectory& dir) {
  write_file(dir / "A.BMP", std::string(PICTURE_BYTES, '\xFF'));
  write_file(dir / "B.BMP", std::string(PICTURE_BYTES, '\x10'));
}

TEST(RedirectedInput, DevNullIsInputThatHasEndedError62) {
  TemporaryDirectory dir;
  ProgramRun run = run_program_from({korandel_binary()}, dir.path, "/dev/null");
  EXPECT_EQ(run.status, 62);
  EXPECT_NE(run.standard_output.find("Entr\x82" "e hors des limites du fichier dans module VELDRUN"), std::string::npos)
      << run.standard_output;
}

TEST(RedirectedInput, OutputNameLinkedToInterBinIsAlreadyOpenAndInterBinIsKept) {
  TemporaryDirectory dir;
  make_pictures(dir);
  ASSERT_EQ(symlink("inter.bin", (dir / "out.bin").c_str()), 0);  // dangling until pass 1 makes inter.bin
  ProgramRun run = run_korandel(dir.path, "1\nA.BMP\nB.BMP\nOUT.BIN\n");
  EXPECT_EQ(run.status, 55) << run.standard_error;
  EXPECT_NE(run.standard_output.find("Fichier d\x82j\x85 ouvert"), std::string::npos) << run.standard_output;
  ASSERT_TRUE(file_exists(dir / "inter.bin"));
  std::string inter = read_file(dir / "inter.bin");
  EXPECT_EQ(inter.size(), IMAGE_BYTES);
  EXPECT_EQ(static_cast<uint8_t>(inter[0]), 128);  // pass 1's frame, untouched by pass 2
}

TEST(RedirectedInput, ASecondDriveLikePrefixIsABadName64) {
  for (const char* name : {"C:\\:A", "C:/:x", "c:\\:"}) {
    TemporaryDirectory dir;
    ProgramRun run = run_korandel(dir.path, std::string("2\n") + name + "\n");
    EXPECT_EQ(run.status, 64) << name;
    EXPECT_NE(run.standard_output.find("Nom de fichier incorrect"), std::string::npos) << run.standard_output;
  }
}

TEST(RedirectedInput, AFinishedBuildSaysSoOnStandardErrorInTheLocalesCharacters) {
  struct Case {
    const char* locale;
    std::string expected;
  };
  const Case cases[] = {{"C.UTF-8", "conversion terminé... EPROM.BIN\n"}, {"C", "conversion termine... EPROM.BIN\n"}};
  for (const Case& c : cases) {
    TemporaryDirectory dir;
    make_pictures(dir);
    ProgramRun run = run_program({korandel_binary()}, dir.path, "1\nA.BMP\nB.BMP\nEPROM.BIN\n", {{"LC_ALL", c.locale}});
    EXPECT_EQ(run.status, 0) << c.locale;
    EXPECT_EQ(run.standard_error, c.expected) << c.locale;
    EXPECT_EQ(read_file(dir / "EPROM.BIN").size(), IMAGE_BYTES);
    EXPECT_FALSE(file_exists(dir / "inter.bin"));
  }
}

TEST(RedirectedInput, ReportsOnTheStandardStreamsFollowTheLocale) {
  struct Case {
    const char* locale;
    std::string text;
  };
  const Case cases[] = {
      {"C.UTF-8", "Entrée hors des limites du fichier dans module VELDRUN  à l'adresse 1A2F:"},
      {"C", "Entree hors des limites du fichier dans module VELDRUN  a l'adresse 1A2F:"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory dir;
    ProgramRun run = run_program({korandel_binary()}, dir.path, "x\n", {{"LC_ALL", c.locale}});
    EXPECT_EQ(run.status, 62);
    EXPECT_NE(run.standard_error.find(c.text), std::string::npos) << c.locale << ": " << run.standard_error;
    if (std::string(c.locale) == "C") {
      EXPECT_TRUE(all_ascii(run.standard_error)) << run.standard_error;
    }
    // Standard output keeps the program's own code page whatever the locale.
    EXPECT_NE(run.standard_output.find("Entr\x82" "e hors"), std::string::npos);
  }
}

}  // namespace
