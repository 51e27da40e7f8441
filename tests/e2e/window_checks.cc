#include "e2e/window_checks.h"

#include <chrono>
#include <thread>

#include "console/cp850.h"

ExpectedScreen::ExpectedScreen() {
  console.display = &display;
  set_graphics_screen(console);
}

void ExpectedScreen::lines(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) print_text(console, text, true);
}

Surface expected_menu(const std::string& typed) {
  ExpectedScreen e;
  e.lines({"*************** KORANDEL ****************",
           cp850("2 IMAGES AU FORMAT BITMAP (24 bits non compressé) DE DIMENSION 400 * 288 PIXELS "),
           cp850("===> les images doivent se trouver dans le même repertoire !!!"), "",
           " 1 - pour transformer les 2 images au format BMP vers un fichier binaire",
           " 2 - pour visualiser une image au format BMP", " 3 - pour sortir", ""});
  print_text(e.console, " votre choix ? " + typed, false);
  return e.console.surface;
}

Comparison compare_window(const Screenshot& shot, const Surface& expected, const std::function<bool(int, int)>& skip) {
  Comparison result;
  if (shot.width != SCREEN_WIDTH || shot.height != SCREEN_HEIGHT) return result;
  result.differing = 0;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      if (skip && skip(x, y)) continue;
      const Rgb& want = SCREEN_PALETTE[pixel_at(expected, x, y)];
      const uint8_t* got = shot.at(x, y);
      if (got[0] == want.red && got[1] == want.green && got[2] == want.blue) continue;
      if (++result.differing <= 5) {
        result.first += " (" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(got[0]) + "," +
                        std::to_string(got[1]) + "," + std::to_string(got[2]) + " not attribute " +
                        std::to_string(pixel_at(expected, x, y)) + ";";
      }
    }
  }
  return result;
}

std::function<bool(int, int)> in_cell(int row, int column) {
  return [row, column](int x, int y) { return y / CELL_HEIGHT == row - 1 && x / CELL_WIDTH == column - 1; };
}

Comparison poll_window(const VirtualScreen& screen, const std::string& window, double seconds, const Surface& expected,
                       const std::function<bool(int, int)>& skip) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Comparison last;
  for (;;) {
    last = compare_window(capture_window(screen, window), expected, skip);
    if (last.differing == 0 || std::chrono::steady_clock::now() >= until) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void type_keys(const VirtualScreen& screen, const std::string& window, const std::string& arguments) {
  run_on(screen, "xdotool windowfocus --sync " + window + " && xdotool " + arguments);
}
