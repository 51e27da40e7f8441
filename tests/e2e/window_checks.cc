/*
 * Builds the screens korandel should show on an unseen console, then compares real window
 * screenshots with them pixel by pixel at a whole-number scale. poll_window and wait_for_menu
 * repeat that comparison every 50 ms until it matches or a deadline passes. Once a window is
 * found, keys are sent to it through xdotool, and type_keys_until_ended keeps sending them until
 * the program ends.
 */
#include "e2e/window_checks.h"

#include <chrono>
#include <thread>

#include "console/cp850.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ExpectedScreen::ExpectedScreen() {
  // The console points at this object's own display, so it draws only while this ExpectedScreen
  // lives.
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
  // Any screenshot that is not a whole multiple of the surface leaves differing at -1. For
  // example, a shot twice SCREEN_WIDTH wide must be exactly twice SCREEN_HEIGHT high.
  if (shot.width <= 0 || shot.width % SCREEN_WIDTH != 0) return result;
  const int scale = shot.width / SCREEN_WIDTH;
  if (shot.height != scale * SCREEN_HEIGHT) return result;
  result.scale = scale;
  result.differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // Both skip and expected take surface coordinates, so each of the scale x scale window
      // pixels maps back to one surface pixel.
      if (skip && skip(x / scale, y / scale)) continue;
      const int attribute = pixel_at(expected, x / scale, y / scale);
      const Rgb& want = SCREEN_PALETTE[attribute];
      const uint8_t* got = shot.at(x, y);
      if (got[0] == want.red && got[1] == want.green && got[2] == want.blue) continue;
      // Every difference is counted, but only the first five are described.
      if (++result.differing <= 5) {
        result.first += " (" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(got[0]) + "," +
                        std::to_string(got[1]) + "," + std::to_string(got[2]) + " not attribute " +
                        std::to_string(attribute) + ";";
      }
    }
  }
  return result;
}

std::function<bool(int, int)> in_cell(int row, int column) {
  // Row and column count from 1, so both are lowered by one before being compared with the cell
  // index of the pixel.
  return [row, column](int x, int y) { return y / CELL_HEIGHT == row - 1 && x / CELL_WIDTH == column - 1; };
}

Comparison poll_window(const VirtualScreen& screen, const std::string& window, double seconds, const Surface& expected,
                       const std::function<bool(int, int)>& skip) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  Comparison last;
  for (;;) {
    last = compare_window(capture_window(screen, window), expected, skip);
    // At least one comparison is made, even when seconds is zero.
    if (last.differing == 0 || Clock::now() >= until) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string wait_for_menu(const VirtualScreen& screen, double seconds, Comparison* last) {
  const Surface menu = expected_menu("");
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  Comparison latest;
  for (;;) {
    // Looked up afresh each time: the first window of that title may be replaced by the one that stays.
    const std::vector<std::string> ids = windows_titled(screen, "KORANDEL");
    // Tries the windows from the last listed to the first and returns the first one that matches.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
      // The cell at row 9, column 16 is skipped because the cursor mark blinks there.
      latest = compare_window(capture_window(screen, *id), menu, in_cell(9, 16));
      if (latest.differing == 0) {
        if (last) *last = latest;
        return *id;
      }
    }
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // When no window was ever listed, latest keeps its default differing of -1.
  if (last) *last = latest;
  return "";
}

void type_keys(const VirtualScreen& screen, const std::string& window, const std::string& arguments) {
  // --sync waits until the focus has moved, so the keys reach this window.
  run_on(screen, "xdotool windowfocus --sync " + window + " && xdotool " + arguments);
}

int type_keys_until_ended(const VirtualScreen& screen, const std::string& window, const std::string& arguments,
                          Background& program, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Checked before typing, so no keys are sent to a program that has already ended.
    if (int status = program.wait(0); status != -1) return status;
    if (Clock::now() >= until) return -1;
    type_keys(screen, window, arguments);
    if (int status = program.wait(0.2); status != -1) return status;
  }
}
