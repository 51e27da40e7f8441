#include "preview/preview.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <string>

#include "console/cp850.h"
#include "files/memory_host.h"
#include "platform/offscreen_display.h"
#include "support/test_session.h"

namespace {

constexpr int WIDTH = 400, HEIGHT = 288;
constexpr size_t PIXEL_AREA = WIDTH * HEIGHT * 3;
// Where picture column 0, row 0 lands on the screen.
constexpr int LEFT = 110, TOP = 151;
// Screen columns of one picture row: the left-most picture column is shown twice.
constexpr int PICTURE_WIDTH_ON_SCREEN = WIDTH + 1;

struct Colour {
  uint8_t red, green, blue;
};
using PictureFunction = std::function<Colour(int column, int row)>;

// The attribute a pixel shows: each component lit above 127; red 4, green 2, yellow 14, blue 1, magenta 5,
// cyan 3, white 15, black 0.
uint8_t shown_attribute(Colour c) {
  const bool r = c.red >= 128, g = c.green >= 128, b = c.blue >= 128;
  if (r && g && b) return 15;
  if (r && g) return 14;
  if (r && b) return 5;
  if (g && b) return 3;
  if (r) return 4;
  if (g) return 2;
  if (b) return 1;
  return 0;
}

// A 24-bit bottom-up picture file: `header` bytes, then the rows from the bottom one up, each pixel blue,
// green, red from the left; then `trailer`.
std::string picture_file(const PictureFunction& picture, std::string_view header, std::string_view trailer = "") {
  std::string bytes(header);
  for (int row = HEIGHT - 1; row >= 0; --row) {
    for (int column = 0; column < WIDTH; ++column) {
      const Colour c = picture(column, row);
      bytes += static_cast<char>(c.blue);
      bytes += static_cast<char>(c.green);
      bytes += static_cast<char>(c.red);
    }
  }
  return bytes + std::string(trailer);
}

const std::string BMP_HEADER(54, 'h');

// The screen below the text the preview shows: the grey frame and the picture inside it, all else black.
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> expected_screen(const PictureFunction& picture) {
  std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> pixels{};
  auto put = [&pixels](int x, int y, uint8_t a) { pixels[static_cast<size_t>(y * SCREEN_WIDTH + x)] = a; };
  for (int x = 108; x <= 510; ++x) {
    put(x, 150, 7);
    put(x, 439, 7);
  }
  for (int y = 150; y <= 439; ++y) {
    put(108, y, 7);
    put(510, y, 7);
  }
  for (int row = 0; row < HEIGHT; ++row) {
    for (int column = 0; column < WIDTH; ++column) put(LEFT + column, TOP + row, shown_attribute(picture(column, row)));
    put(LEFT - 1, TOP + row, shown_attribute(picture(0, row)));  // the left-most column is shown twice
  }
  return pixels;
}

// Compares every pixel from pixel row `first_y` down and names the first few that differ.
testing::AssertionResult screen_matches(const Surface& surface, const std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT>& expected,
                                        int first_y) {
  std::string differences;
  int count = 0;
  for (int y = first_y; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const int have = pixel_at(surface, x, y), want = expected[static_cast<size_t>(y * SCREEN_WIDTH + x)];
      if (have != want && ++count <= 8) {
        differences += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(have) + " not " +
                       std::to_string(want);
      }
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " pixels differ:" << differences;
}

// A session over an in-memory directory that holds the pictures.
struct PreviewRun {
  TestSession t;
  MemoryHostFileSystem host;

  PreviewRun() {
    host.set_current_directory("/work");
    t->files.host = &host;
  }

  // Types `keys`, runs the preview and returns the exit status (0 when it came back).
  int preview(std::string_view keys) {
    t.keys.type(keys);
    return t.run([](Session& s) {
      preview_picture(s);
      throw ProgramEnd{0};
    });
  }

  // The text of the screen after a picture was shown: headings, the answer, the message.
  void expect_text_after_drawing(std::string_view answer) {
    EXPECT_EQ(t.trimmed_row(1), cp850("prévisualisateur d'image au format BMP 24 bits et de dimensions 400*288 pixels"));
    EXPECT_EQ(t.trimmed_row(2), cp850("l'image est ramené automatiquement a 8 couleurs..."));
    EXPECT_EQ(t.trimmed_row(3).substr(0, 50), "entrez le nom du fichier a ouvrir (ou tapez exit):");
    EXPECT_NE(t.trimmed_row(3).find(answer), std::string::npos);
    EXPECT_EQ(t.trimmed_row(4), "");
    EXPECT_EQ(t.trimmed_row(5), "appuyer sur une touche pour continuer");
  }
};

struct PreviewTest : testing::Test, PreviewRun {};

Colour probe_picture(int column, int row) {
  // Values on both sides of the threshold, spread so that every colour meets every neighbour.
  static const uint8_t values[] = {0, 127, 128, 255, 1, 126, 129, 200, 64};
  auto pick = [](int i) { return values[static_cast<size_t>(i % 9)]; };
  return {pick(column + row), pick(column * 2 + row * 5 + 1), pick(column * 4 + row * 7 + 3)};
}

TEST_F(PreviewTest, ProbePictureFillsTheFrameExactly) {
  host.add_file("/work/PROBE.BMP", picture_file(probe_picture, BMP_HEADER));
  t.keys.type("probe.bmp\n").key('x');
  EXPECT_EQ(t.run([](Session& s) {
    preview_picture(s);
    throw ProgramEnd{0};
  }), 0);
  EXPECT_TRUE(screen_matches(t->console.surface, expected_screen(probe_picture), 5 * CELL_HEIGHT));
  expect_text_after_drawing("probe.bmp");
  EXPECT_TRUE(t->files.open_files.empty());
  EXPECT_EQ(t->console.pen.x, 509);
  EXPECT_EQ(t->console.pen.y, 439);
  // The key that ended the wait is still there for the menu.
  ASSERT_EQ(t->keyboard.key_queue.size(), 1u);
  EXPECT_EQ(t->keyboard.key_queue.front(), 'x');
}

TEST(Preview, EachColourAndBothSidesOfTheThreshold) {
  struct Case {
    Colour colour;
    uint8_t attribute;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0},         {{255, 0, 0}, 4},       {{0, 255, 0}, 2},       {{255, 255, 0}, 14},
      {{0, 0, 255}, 1},       {{255, 0, 255}, 5},     {{0, 255, 255}, 3},     {{255, 255, 255}, 15},
      {{128, 128, 128}, 15},  {{127, 127, 127}, 0},   {{128, 127, 127}, 4},   {{127, 128, 127}, 2},
      {{127, 127, 128}, 1},   {{128, 128, 127}, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue});
    PreviewRun fixture;
    // The picture's right half in the colour, its left half in its opposite, so that the edges show both.
    const Colour opposite{static_cast<uint8_t>(255 - c.colour.red), static_cast<uint8_t>(255 - c.colour.green),
                          static_cast<uint8_t>(255 - c.colour.blue)};
    PictureFunction picture = [&](int column, int) { return column >= WIDTH / 2 ? c.colour : opposite; };
    fixture.host.add_file("/work/C.BMP", picture_file(picture, BMP_HEADER));
    EXPECT_EQ(fixture.preview("c.bmp\n "), 0);
    const Surface& s = fixture.t->console.surface;
    EXPECT_EQ(pixel_at(s, 509, 151), c.attribute);
    EXPECT_EQ(pixel_at(s, 310, 438), c.attribute);
    EXPECT_TRUE(screen_matches(s, expected_screen(picture), 5 * CELL_HEIGHT));
  }
}

TEST_F(PreviewTest, LeftMostColumnShowsTwiceAndTheRightMostOnce) {
  PictureFunction picture = [](int column, int row) -> Colour {
    if (column == 0) return {255, 0, 0};
    if (column == 1) return {0, 255, 0};
    if (column == WIDTH - 1) return {0, 0, 255};
    return {static_cast<uint8_t>(row % 2 ? 255 : 0), 255, 0};
  };
  host.add_file("/work/EDGES.BMP", picture_file(picture, BMP_HEADER));
  EXPECT_EQ(preview("edges.bmp\n "), 0);
  const Surface& s = t->console.surface;
  for (int y = TOP; y < TOP + HEIGHT; ++y) {
    EXPECT_EQ(pixel_at(s, 108, y), 7) << y;
    EXPECT_EQ(pixel_at(s, 109, y), 4) << y;
    EXPECT_EQ(pixel_at(s, 110, y), 4) << y;
    EXPECT_EQ(pixel_at(s, 111, y), 2) << y;
    EXPECT_EQ(pixel_at(s, 508, y), (y - TOP) % 2 ? 14 : 2) << y;
    EXPECT_EQ(pixel_at(s, 509, y), 1) << y;
    EXPECT_EQ(pixel_at(s, 510, y), 7) << y;
  }
  EXPECT_TRUE(screen_matches(s, expected_screen(picture), 5 * CELL_HEIGHT));
}

TEST_F(PreviewTest, TopRowOfThePictureIsTheLastRowOfTheFile) {
  // Rows in distinct colours, so that a picture upside down or shifted by a row shows.
  PictureFunction picture = [](int, int row) -> Colour {
    return {static_cast<uint8_t>(row & 1 ? 200 : 0), static_cast<uint8_t>(row & 2 ? 200 : 0),
            static_cast<uint8_t>(row & 4 ? 200 : 0)};
  };
  host.add_file("/work/ROWS.BMP", picture_file(picture, BMP_HEADER));
  EXPECT_EQ(preview("rows.bmp\n "), 0);
  EXPECT_TRUE(screen_matches(t->console.surface, expected_screen(picture), 5 * CELL_HEIGHT));
}

TEST_F(PreviewTest, PixelAreaAloneWithNoHeaderShowsLikeAnyOther) {
  const std::string bytes = picture_file(probe_picture, "");
  ASSERT_EQ(bytes.size(), PIXEL_AREA);
  host.add_file("/work/BARE.BIN", bytes);
  EXPECT_EQ(preview("bare.bin\n "), 0);
  EXPECT_TRUE(screen_matches(t->console.surface, expected_screen(probe_picture), 5 * CELL_HEIGHT));
}

TEST_F(PreviewTest, BytesAfterThePixelAreaShiftEveryComponent) {
  // Two bytes after the picture: every pixel is read two bytes further on, its red from the byte after its own.
  const std::string bytes = picture_file(probe_picture, BMP_HEADER, std::string_view("\xFF\x00", 2));
  host.add_file("/work/SHIFT.BMP", bytes);
  EXPECT_EQ(preview("shift.bmp\n "), 0);
  const size_t length = bytes.size();
  auto byte = [&bytes](size_t index) { return static_cast<uint8_t>(bytes[index]); };
  PictureFunction as_read = [&](int column, int row) -> Colour {
    const size_t pixel = static_cast<size_t>(row * WIDTH + (WIDTH - 1 - column));
    const size_t red = length - 1 - 3 * pixel;
    return {byte(red), byte(red - 1), byte(red - 2)};
  };
  EXPECT_TRUE(screen_matches(t->console.surface, expected_screen(as_read), 5 * CELL_HEIGHT));
  // The first pixel: red from the trailer's last byte, green from its first, blue from the top right red.
  EXPECT_EQ(pixel_at(t->console.surface, 509, 151), shown_attribute({0, 255, probe_picture(WIDTH - 1, 0).red}));
}

// A display that looks at the surface each time the console offers it a refresh.
struct WatchingDisplay : OffscreenDisplay {
  std::function<void()> on_refresh;
  void refresh() override { on_refresh(); }
};

TEST_F(PreviewTest, ThePictureShowsAsItIsDrawnRowByRowFromTheTopEachFromTheRight) {
  host.add_file("/work/WHITE.BMP", picture_file([](int, int) { return Colour{255, 255, 255}; }, BMP_HEADER));
  WatchingDisplay watching;
  int views_while_drawing = 0;
  watching.on_refresh = [&] {
    const Surface& s = t->console.surface;
    if (pixel_at(s, 510, 439) != 7) return;  // the frame is not drawn yet
    // Lit pixels of each screen row, counted from x 509 leftwards until the first unlit one.
    int previous = PICTURE_WIDTH_ON_SCREEN;
    int first = -1, last = -1;
    for (int y = TOP; y < TOP + HEIGHT; ++y) {
      int lit = 0;
      while (lit < PICTURE_WIDTH_ON_SCREEN && pixel_at(s, 509 - lit, y) == 15) ++lit;
      for (int x = 109; x <= 509 - lit; ++x) ASSERT_EQ(pixel_at(s, x, y), 0) << x << "," << y;
      // Only the row below the last full one may be partly drawn; the rows under it are untouched.
      ASSERT_TRUE(lit == 0 || previous == PICTURE_WIDTH_ON_SCREEN) << y;
      previous = lit;
      if (y == TOP) first = lit;
      last = lit;
    }
    if (first > 0 && last < PICTURE_WIDTH_ON_SCREEN) ++views_while_drawing;
  };
  t->console.display = &watching;
  EXPECT_EQ(preview("white.bmp\n "), 0);
  // The drawing offers the display a refresh all along, so that a window shows it growing.
  EXPECT_GE(views_while_drawing, 20);
}

TEST_F(PreviewTest, ExitWordGoesBackWithoutDrawing) {
  EXPECT_EQ(preview("ExIt\n"), 0);
  EXPECT_EQ(t.trimmed_row(3), "entrez le nom du fichier a ouvrir (ou tapez exit):ExIt");
  for (int y = 4 * CELL_HEIGHT; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(pixel_at(t->console.surface, x, y), 0) << x << "," << y;
  }
  EXPECT_TRUE(t->keyboard.key_queue.empty());
}

TEST_F(PreviewTest, RefusedAnswersAskAgainOnAClearedScreen) {
  host.add_file("/work/SHORT.BMP", std::string(PIXEL_AREA - 1, '\xFF'));
  host.add_file("/work/GOOD.BMP", picture_file(probe_picture, BMP_HEADER));
  // An empty answer, a short file and a missing one are each asked again from a cleared screen.
  EXPECT_EQ(preview("\nshort.bmp\nmissing.bmp\ngood.bmp\n "), 0);
  expect_text_after_drawing("good.bmp");
  EXPECT_TRUE(screen_matches(t->console.surface, expected_screen(probe_picture), 5 * CELL_HEIGHT));
  EXPECT_TRUE(host.has_file("/work/SHORT.BMP"));
  EXPECT_FALSE(host.has_file("/work/MISSING.BMP"));
}

// Delivers each burst of keys at once, as a user typing ahead does.
struct BurstKeys : KeySource {
  std::deque<std::string> bursts;
  bool wait_event(Keyboard& keyboard) override {
    if (bursts.empty()) return false;
    for (char ch : bursts.front()) press_key(keyboard, ch == '\n' ? uint16_t{KEY_ENTER} : static_cast<uint16_t>(ch));
    bursts.pop_front();
    return true;
  }
};

TEST_F(PreviewTest, KeysTypedBeforeTheWaitStayQueuedAndDoNotEndIt) {
  host.add_file("/work/PIC.BMP", picture_file(probe_picture, BMP_HEADER));
  BurstKeys keys;
  keys.bursts = {"pic.bmp\n12", "3"};  // "12" typed during the drawing, "3" after the message
  t->keyboard.source = &keys;
  EXPECT_EQ(t.run([](Session& s) {
    preview_picture(s);
    throw ProgramEnd{0};
  }), 0);
  EXPECT_TRUE(keys.bursts.empty());
  EXPECT_EQ(t->keyboard.key_queue, (std::deque<uint16_t>{'1', '2', '3'}));
  expect_text_after_drawing("pic.bmp");
}

TEST_F(PreviewTest, AFailingReadEndsTheProgram) {
  host.add_file("/work/PIC.BMP", picture_file(probe_picture, BMP_HEADER));
  t.keys.type("pic.bmp\n");
  EXPECT_EQ(t.run([this](Session& s) {
    host.fail_next(HostCall::read_at, EIO);
    preview_picture(s);
    throw ProgramEnd{0};
  }), ERROR_DEVICE_IO);
}

}  // namespace
