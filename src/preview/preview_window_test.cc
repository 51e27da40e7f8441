// The preview in the real program's window (Xvfb): a picture made by ImageMagick, chosen with typed keys, read
// back from the window pixel by pixel; then a key brings the menu back with that key already typed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/cp850.h"
#include "console/text_console.h"
#include "e2e/run_program.h"
#include "e2e/virtual_screen.h"
#include "e2e/window_checks.h"

namespace {

constexpr int WIDTH = 400, HEIGHT = 288;

struct Colour {
  uint8_t red, green, blue;
};

// Every component value near the threshold and at the ends, spread so that all eight colours show often.
Colour source_pixel(int column, int row) {
  static const uint8_t values[] = {0, 127, 128, 255, 126, 129, 40, 220};
  auto pick = [](int i) { return values[static_cast<size_t>(i % 8)]; };
  return {pick(column / 3 + row), pick(column / 5 + row / 2 + 1), pick(column / 7 + row / 3 + 2)};
}

// The picture as a binary PPM, top row first, for ImageMagick to turn into a BMP.
std::string source_ppm() {
  std::string ppm = "P6\n" + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n255\n";
  for (int row = 0; row < HEIGHT; ++row) {
    for (int column = 0; column < WIDTH; ++column) {
      const Colour c = source_pixel(column, row);
      ppm += static_cast<char>(c.red);
      ppm += static_cast<char>(c.green);
      ppm += static_cast<char>(c.blue);
    }
  }
  return ppm;
}

// The attribute that shows a pixel: lit components above 127 give red 4, green 2, yellow 14, blue 1,
// magenta 5, cyan 3, white 15; none gives black.
uint8_t shown_attribute(Colour c) {
  static const uint8_t by_bits[8] = {0, 4, 2, 14, 1, 5, 3, 15};
  return by_bits[(c.red > 127 ? 1 : 0) + (c.green > 127 ? 2 : 0) + (c.blue > 127 ? 4 : 0)];
}

// The preview after the picture of file "pic.bmp" is drawn and the key prompt shown.
Surface expected_preview() {
  ExpectedScreen e;
  e.lines({cp850("prévisualisateur d'image au format BMP 24 bits et de dimensions 400*288 pixels"),
           cp850("l'image est ramené automatiquement a 8 couleurs..."),
           "entrez le nom du fichier a ouvrir (ou tapez exit):pic.bmp", "", "appuyer sur une touche pour continuer"});
  Surface& s = e.console.surface;
  for (int x = 108; x <= 510; ++x) {
    set_pixel(s, x, 150, 7);
    set_pixel(s, x, 439, 7);
  }
  for (int y = 150; y <= 439; ++y) {
    set_pixel(s, 108, y, 7);
    set_pixel(s, 510, y, 7);
  }
  for (int row = 0; row < HEIGHT; ++row) {
    for (int column = 0; column < WIDTH; ++column) set_pixel(s, 110 + column, 151 + row, shown_attribute(source_pixel(column, row)));
    set_pixel(s, 109, 151 + row, shown_attribute(source_pixel(0, row)));
  }
  return s;
}

TEST(PreviewWindow, PictureDrawnPixelByPixelThenTheKeyStartsTheMenuAnswer) {
  KORANDEL_REQUIRE_TOOLS(KORANDEL_WINDOW_TOOLS);
  VirtualScreen screen(800, 600);
  ASSERT_FALSE(screen.display.empty()) << "Xvfb did not start";
  TemporaryDirectory dir;

  // ImageMagick makes the 24-bit BMP: 54 header bytes, then the rows bottom up, each pixel blue, green, red.
  write_file(dir / "source.ppm", source_ppm());
  ProgramRun convert = run_program({"/usr/bin/convert", "source.ppm", "-type", "TrueColor", "BMP3:pic.bmp"}, dir.path, "");
  ASSERT_EQ(convert.status, 0) << convert.standard_error;
  ASSERT_EQ(read_file(dir / "pic.bmp").size(), 54u + WIDTH * HEIGHT * 3);

  Background program = start_korandel_on(screen, dir.path);
  const std::string window = wait_for_window(screen, "KORANDEL", 20);
  ASSERT_FALSE(window.empty()) << read_file(dir / "korandel.err");
  // The menu is up, its answer cell (row 9, column 16) holding the cursor mark.
  Comparison shown = poll_window(screen, window, 20, expected_menu(""), in_cell(9, 16));
  ASSERT_EQ(shown.differing, 0) << "menu:" << shown.first;

  type_keys(screen, window, "type 2 && xdotool key Return && xdotool type pic.bmp && xdotool key Return");

  // The whole window: headings, the answer, the frame, the picture in it and the key prompt below the dialogue.
  shown = poll_window(screen, window, 30, expected_preview());
  ASSERT_EQ(shown.differing, 0) << "preview:" << shown.first << read_file(dir / "korandel.err");

  // The key that ends the wait becomes the menu's first keystroke (the mark follows it in column 17).
  type_keys(screen, window, "type 5");
  shown = poll_window(screen, window, 20, expected_menu("5"), in_cell(9, 17));
  EXPECT_EQ(shown.differing, 0) << "menu after the key:" << shown.first;

  // Rubbing the 5 out and answering 3 ends the program.
  type_keys(screen, window, "key BackSpace && xdotool type 3 && xdotool key Return");
  EXPECT_EQ(program.wait(20), 0) << read_file(dir / "korandel.err");
}

}  // namespace
