// The EPROM image build through the real binary, its keyboard input redirected from a file, with pictures made
// by ImageMagick. The image is checked by decoding it back to both pictures' colour bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_program.h"
#include "support/strace_argv.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t WIDTH = 400, HEIGHT = 288, IMAGE = 524288, LINE = 512;
// Bit j of an inter.bin offset is this bit of the EPROM offset.
constexpr std::array<int, 19> EPROM_BIT_OF = {0, 1, 2, 3, 4, 5, 6, 7, 18, 9, 11, 10, 15, 16, 12, 14, 17, 13, 8};
const std::string CONVERT = "/usr/bin/convert";

size_t eprom_offset_of(size_t inter_offset) {
  size_t eprom = 0;
  for (size_t j = 0; j < EPROM_BIT_OF.size(); ++j) {
    if ((inter_offset >> j) & 1) eprom |= size_t{1} << EPROM_BIT_OF[j];
  }
  return eprom;
}

// A 24-bit bottom-up BMP read through its own header.
struct Picture {
  std::string bytes;
  size_t pixel_offset = 0;

  explicit Picture(std::string file) : bytes(std::move(file)) {
    auto u32 = [this](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                   static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                   static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(18), WIDTH);
    EXPECT_EQ(u32(22), HEIGHT);  // positive: bottom row first
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), 24);
    pixel_offset = u32(10);
    EXPECT_EQ(pixel_offset + WIDTH * HEIGHT * 3, bytes.size());
  }
  // The colour bits (red, green, blue, lit above 128) of pixel x of row y, row 0 at the top.
  std::array<int, 3> bits(size_t x, size_t y_from_top) const {
    size_t at = pixel_offset + (HEIGHT - 1 - y_from_top) * WIDTH * 3 + 3 * x;
    auto lit = [this](size_t i) { return static_cast<uint8_t>(bytes[i]) > 128 ? 1 : 0; };
    return {lit(at + 2), lit(at + 1), lit(at)};
  }
};

// Undoes the address-line permutation: the inter.bin that the image was made from.
std::string undo_permutation(const std::string& image) {
  std::string inter(IMAGE, '\0');
  for (size_t x = 0; x < IMAGE; ++x) inter[x] = image[eprom_offset_of(x)];
  return inter;
}

// Checks the frame in `inter` against two pictures: picture lines carry rows 0 to 286 from the top, twice,
// other bytes are sync, blank and filler in their places.
void expect_frame_of(const std::string& inter, const Picture& picture_1, const Picture& picture_2) {
  ASSERT_EQ(inter.size(), IMAGE);
  auto byte = [&inter](size_t at) { return static_cast<uint8_t>(inter[at]); };
  int mismatches = 0;
  std::array<int, 6> lit{};  // how often each colour bit is 1, so that pictures of one colour cannot pass
  for (size_t first_line : {20u, 332u}) {
    for (size_t row = 0; row < 287; ++row) {
      size_t start = (first_line + row - 1) * LINE;
      for (size_t i = 0; i < 36; ++i) ASSERT_EQ(byte(start + i), 128) << "line " << first_line + row;
      for (size_t i = 36; i < 100; ++i) ASSERT_EQ(byte(start + i), 192) << "line " << first_line + row;
      for (size_t i = 500; i < 512; ++i) ASSERT_EQ(byte(start + i), 192) << "line " << first_line + row;
      for (size_t x = 0; x < WIDTH; ++x) {
        uint8_t b = byte(start + 100 + x);
        auto [r1, g1, b1] = picture_1.bits(x, row);
        auto [r2, g2, b2] = picture_2.bits(x, row);
        const std::array<int, 6> decoded = {b >> 5 & 1, b >> 3 & 1, b >> 1 & 1, b >> 4 & 1, b & 1, b >> 2 & 1};
        const std::array<int, 6> expected = {r1, g1, b1, r2, g2, b2};
        for (size_t k = 0; k < 6; ++k) lit[k] += expected[k];
        if ((b >> 6) != 3 || decoded != expected) {
          if (++mismatches <= 5) ADD_FAILURE() << "line " << first_line + row << " pixel " << x << " byte " << int(b);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (int count : lit) EXPECT_TRUE(count > 1000 && count < 2 * 287 * 400 - 1000) << count;
  for (size_t x = 320000; x < IMAGE; ++x) ASSERT_EQ(byte(x), 64) << x;
  for (size_t x = 0; x < 240; ++x) ASSERT_EQ(byte(x), 128) << x;
  for (size_t x = 240; x < 256; ++x) ASSERT_EQ(byte(x), 192) << x;
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Two pictures made once: "narrow.bmp" with the 54-byte header of the BMP3 form, "wide.bmp" with the 138-byte
// header of ImageMagick's default form.
struct BuildEndToEnd : testing::Test {
  static inline TemporaryDirectory* pictures = nullptr;

  static void SetUpTestSuite() {
    pictures = new TemporaryDirectory;
    ASSERT_TRUE(fs::exists(CONVERT)) << CONVERT << " (Debian package imagemagick) is needed";
    // Red grows to the right, green downwards, blue in a pattern: every misplaced pixel shows.
    ProgramRun narrow = run_program({CONVERT, "-size", "400x288", "xc:black", "-channel", "R", "-fx", "i/w",
                                     "-channel", "G", "-fx", "j/h", "-channel", "B", "-fx", "((i*7+j*3)%11)/10",
                                     "+channel", "-type", "TrueColor", "-define", "bmp:format=bmp3", "narrow.bmp"},
                                    pictures->path, "");
    ASSERT_EQ(narrow.status, 0) << narrow.standard_error;
    ProgramRun wide = run_program({CONVERT, "-seed", "7", "-size", "400x288", "plasma:fractal", "-type", "TrueColor",
                                   "wide.bmp"},
                                  pictures->path, "");
    ASSERT_EQ(wide.status, 0) << wide.standard_error;
    ASSERT_EQ(fs::file_size(*pictures / "narrow.bmp"), 345654u);
    ASSERT_EQ(fs::file_size(*pictures / "wide.bmp"), 345738u);
  }
  static void TearDownTestSuite() {
    delete pictures;
    pictures = nullptr;
  }

  TemporaryDirectory dir;
  void SetUp() override {
    for (const char* name : {"narrow.bmp", "wide.bmp"}) fs::copy_file(*pictures / name, dir / name);
  }
  Picture picture(const std::string& name) { return Picture(read_file(dir / name)); }
};

TEST_F(BuildEndToEnd, TwoPicturesWithHeadersOfDifferentLengthsMakeTheImage) {
  ProgramRun run = run_korandel(dir.path, "1\nnarrow.bmp\nwide.bmp\neprom.bin\n");
  EXPECT_EQ(run.status, 0) << run.standard_output << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"narrow.bmp", "wide.bmp", "eprom.bin"}));
  const std::string image = read_file(dir / "eprom.bin");
  ASSERT_EQ(image.size(), IMAGE);
  EXPECT_EQ(static_cast<uint8_t>(image[0]), 128);     // frame offset 0
  EXPECT_EQ(static_cast<uint8_t>(image[86784]), 64);  // frame offset 320,000, the first filler
  expect_frame_of(undo_permutation(image), picture("narrow.bmp"), picture("wide.bmp"));
}

TEST_F(BuildEndToEnd, ALongInterBinLeftBehindStillGivesAnImageOfTheEpromSize) {
  write_file(dir / "inter.bin", std::string(600000, '\x5A'));
  ProgramRun run = run_korandel(dir.path, "1\nwide.bmp\nnarrow.bmp\nEPROM.BIN\n");
  EXPECT_EQ(run.status, 0) << run.standard_output << run.standard_error;
  EXPECT_FALSE(file_exists(dir / "inter.bin"));
  const std::string image = read_file(dir / "EPROM.BIN");
  ASSERT_EQ(image.size(), IMAGE);
  expect_frame_of(undo_permutation(image), picture("wide.bmp"), picture("narrow.bmp"));
}

TEST_F(BuildEndToEnd, AnOutputNamedInterBinEndsWithError55AfterPassOne) {
  ProgramRun run = run_korandel(dir.path, "1\nnarrow.bmp\nnarrow.bmp\ninter.bin\n");
  EXPECT_EQ(run.status, 55);
  EXPECT_NE(run.standard_output.find("Fichier d\x82j\x85 ouvert"), std::string::npos) << run.standard_output;
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"narrow.bmp", "wide.bmp", "inter.bin"}));
  Picture narrow = picture("narrow.bmp");
  expect_frame_of(read_file(dir / "inter.bin"), narrow, narrow);
}

TEST_F(BuildEndToEnd, AFileSizeLimitReachedInPassOneIsAFullDiskThatKeepsInterBin) {
  ProgramRun run = run_korandel_with_file_size_limit(dir.path, "1\nnarrow.bmp\nwide.bmp\neprom.bin\n", 100000);
  EXPECT_EQ(run.status, 61) << run.standard_output << run.standard_error;
  EXPECT_NE(run.standard_output.find("Disque satur\x82 dans module VELDRUN  \x85 l'adresse 1A2F:"), std::string::npos)
      << run.standard_output;
  EXPECT_NE(run.standard_error.find("Disque saturé"), std::string::npos) << run.standard_error;
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"narrow.bmp", "wide.bmp", "inter.bin"}));
  const std::string inter = read_file(dir / "inter.bin");
  ASSERT_EQ(inter.size(), 100000u);  // every byte up to the limit
  EXPECT_EQ(inter.substr(0, 240), std::string(240, '\x80'));
  EXPECT_EQ(inter.substr(240, 16), std::string(16, '\xC0'));
}

TEST_F(BuildEndToEnd, RefusedAnswersAndTheExitWordCreateNothing) {
  write_file(dir / "short.bmp", std::string(345599, 'x'));
  const std::set<std::string> before = names_in(dir.path);
  const char* scripts[] = {
      "1\nexit\n3\n",
      "1\nnarrow.bmp\nExit\n3\n",
      "1\nmissing.bmp\n\nshort.bmp\nexit\n3\n",
      "1\nwide.bmp\nmissing.bmp\nshort.bmp\n\nEXIT\n3\n",
  };
  for (const char* keys : scripts) {
    ProgramRun run = run_korandel(dir.path, keys);
    EXPECT_EQ(run.status, 0) << keys << run.standard_output;
    EXPECT_EQ(run.standard_output, "") << keys;
    EXPECT_EQ(names_in(dir.path), before) << keys;
  }
  EXPECT_EQ(read_file(dir / "short.bmp"), std::string(345599, 'x'));
}

// The dialogue's own files: its scratch file is never followed through a link nor taken over from another file, no
// picture is written over, and a build that fails leaves the old image as it was.
TEST_F(BuildEndToEnd, TheDialogueWritesNoFileButItsOwn) {
  const std::string keys = "1\nnarrow.bmp\nwide.bmp\neprom.bin\n";
  const std::string path_refused = "Erreur de chemin d'acc\x8As/d'acc\x8As au fichier dans module VELDRUN";
  struct Case {
    std::string name;
    std::function<void(const std::string& dir)> plant;
    std::vector<std::string> korandel;  // what runs korandel, before it (a tracer)
    std::string keys;
    int status;
    std::string report;  // the start of the report on standard output; "" for none
  };
  const bool root = ::geteuid() == 0;
  const std::vector<Case> cases = {
      {"a symbolic link planted as inter.bin",
       [](const std::string& d) { fs::create_symlink("elsewhere/victim", d + "/inter.bin"); }, {}, keys, 75,
       path_refused},
      {"a dangling link planted as inter.bin",
       [](const std::string& d) { fs::create_symlink("elsewhere/new.bin", d + "/inter.bin"); }, {}, keys, 75,
       path_refused},
      {"a second name of another file as inter.bin",
       [](const std::string& d) { fs::create_hard_link(d + "/elsewhere/victim", d + "/inter.bin"); }, {}, keys, 75,
       path_refused},
      {"a FIFO as inter.bin", [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/inter.bin").c_str(), 0600), 0); },
       {}, keys, 75, path_refused},
      {"an inter.bin of another owner",
       [](const std::string& d) {
         write_file(d + "/inter.bin", "someone else's");
         ASSERT_EQ(::chown((d + "/inter.bin").c_str(), 65534, 65534), 0);
       },
       {}, root ? keys : "", 75, path_refused},
      {"the output named as the first picture, then another name", [](const std::string&) {}, {},
       "1\nnarrow.bmp\nwide.bmp\nNARROW.BMP\neprom.bin\n", 0, ""},
      {"the output named as the second picture through a link, then another name",
       [](const std::string& d) { fs::create_symlink("wide.bmp", d + "/second.bmp"); }, {},
       "1\nnarrow.bmp\nwide.bmp\nsecond.bmp\neprom.bin\n", 0, ""},
      // Pass 1 writes at positions (pwrite64); the image's bytes are the process's plain writes.
      {"a full disk in pass 2", [](const std::string&) {},
       strace_argv({"-o", "/dev/null", "--seccomp-bpf", "-e", "trace=write", "-e",
                    "inject=write:error=ENOSPC:when=1000", "--"}),
       keys, 61, "Disque satur\x82 dans module VELDRUN"},
  };
  ProgramRun expected = run_program_from({korandel_binary(), "build", "narrow.bmp", "wide.bmp", "expected.bin"},
                                         dir.path, "/dev/null");
  ASSERT_EQ(expected.status, 0) << expected.standard_error;
  const std::string image = read_file(dir / "expected.bin");
  const std::string narrow = read_file(dir / "narrow.bmp"), wide = read_file(dir / "wide.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.keys.empty()) continue;  // needs root to give a file away
    TemporaryDirectory work;
    fs::copy_file(dir / "narrow.bmp", work / "narrow.bmp");
    fs::copy_file(dir / "wide.bmp", work / "wide.bmp");
    fs::create_directory(work / "elsewhere");
    write_file(work / "elsewhere/victim", "victim");
    write_file(work / "eprom.bin", "an older image");
    c.plant(work.path);
    write_file(work / "keys", c.keys);
    std::vector<std::string> argv = c.korandel;
    argv.push_back(korandel_binary());
    const ProgramRun run = run_program_from(argv, work.path, work / "keys");
    EXPECT_EQ(run.status, c.status) << run.standard_output << run.standard_error;
    if (c.report.empty()) {
      EXPECT_EQ(run.standard_output, "");
    } else {
      EXPECT_EQ(run.standard_output.rfind("\r\n" + c.report, 0), 0u) << run.standard_output;
    }
    EXPECT_EQ(read_file(work / "elsewhere/victim"), "victim");
    EXPECT_FALSE(fs::exists(work / "elsewhere/new.bin"));
    EXPECT_TRUE(read_file(work / "narrow.bmp") == narrow);
    EXPECT_TRUE(read_file(work / "wide.bmp") == wide);
    EXPECT_TRUE(read_file(work / "eprom.bin") == (c.status == 0 ? image : "an older image"));
    for (const auto& entry : fs::directory_iterator(work.path)) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no hidden temporary file
    }
  }
}

// Starts the dialogue in `directory` with its keys from the file `keys` and its output thrown away; its process id.
pid_t start_dialogue(const std::string& directory, const std::string& keys) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, keys.c_str(), O_RDONLY, 0);
  for (int stream : {1, 2}) posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
  std::string program = korandel_binary();
  char* argv[] = {program.data(), nullptr};
  const std::vector<std::string> environment = program_environment({});
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  pid_t child = -1;
  posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// A build killed at any moment leaves the old image or the whole new one, never a part.
TEST_F(BuildEndToEnd, AKilledBuildLeavesTheOldImageOrTheNewOne) {
  ProgramRun expected = run_program_from({korandel_binary(), "build", "narrow.bmp", "wide.bmp", "expected.bin"},
                                         dir.path, "/dev/null");
  ASSERT_EQ(expected.status, 0) << expected.standard_error;
  const std::string image = read_file(dir / "expected.bin");
  write_file(dir / "keys", "1\nnarrow.bmp\nwide.bmp\neprom.bin\n");
  int killed = 0;
  const int signals[] = {SIGTERM, SIGHUP, SIGKILL};
  // Spread over the whole build (pass 2 starts about half-way), from the dialogue to past the end.
  for (int delay = 0; delay < 3000; delay += 250) {
    const int signal = signals[delay / 250 % 3];
    write_file(dir / "eprom.bin", "an older image");
    const pid_t child = start_dialogue(dir.path, dir / "keys");
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(child, signal);
    bool timed_out = false;
    const int status = wait_or_kill(child, PROGRAM_DEADLINE_SECONDS, timed_out);
    EXPECT_FALSE(timed_out);
    killed += status == 128 + signal ? 1 : 0;
    const std::string now = read_file(dir / "eprom.bin");
    EXPECT_TRUE(now == "an older image" || now == image) << "delay " << delay << " ms, " << now.size() << " bytes";
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      const std::string name = entry.path().filename().string();
      // A kill -9 in the moment between naming the complete image and renaming it leaves that one name, which the
      // next write of the image removes.
      if (signal == SIGKILL && name == ".eprom.bin." + std::to_string(child) + "-0") continue;
      EXPECT_NE(name[0], '.') << "delay " << delay << " ms: " << name;
    }
  }
  EXPECT_GT(killed, 0);
}

}  // namespace
