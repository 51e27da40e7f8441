// What the real window must show, and comparing it with what it shows, pixel by pixel.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "console/text_console.h"
#include "e2e/virtual_screen.h"
#include "platform/offscreen_display.h"

/// A console nobody sees, on which the expected screens are written.
struct ExpectedScreen {
  OffscreenDisplay display;
  Console console;
  ExpectedScreen();
  /// Prints each text and ends its line.
  void lines(std::initializer_list<std::string> texts);
};

/// The main menu, with `typed` after its prompt " votre choix ? " (the cursor mark not drawn).
Surface expected_menu(const std::string& typed);

struct Comparison {
  int differing = -1;  // -1: the window could not be read, or is no whole multiple of 640 x 480
  int scale = 0;       // window pixels per surface pixel, each way
  std::string first;   // the first few differences
};

/// Compares the window with `expected` pixel by pixel, skipping the surface pixels where `skip` says so. A
/// window of k times 640 x 480 is compared at scale k: each surface pixel covers k x k window pixels.
Comparison compare_window(const Screenshot& shot, const Surface& expected,
                          const std::function<bool(int, int)>& skip = nullptr);

/// True for the pixels of the text cell at `row`, `column` (both from 1): where a cursor mark may stand.
std::function<bool(int, int)> in_cell(int row, int column);

/// Reads the window back until it matches `expected` (outside `skip`) or `seconds` have passed; the last comparison.
Comparison poll_window(const VirtualScreen& screen, const std::string& window, double seconds, const Surface& expected,
                       const std::function<bool(int, int)>& skip = nullptr);

/// The id of korandel's window once it shows the menu with nothing typed (the cursor mark's cell aside),
/// waiting up to `seconds`; "" when it did not, with the last comparison in `last`. Act on a window only after
/// this: before, it may still be replaced, and keys may reach nobody.
std::string wait_for_menu(const VirtualScreen& screen, double seconds, Comparison* last = nullptr);

/// Focuses the window and runs xdotool with `arguments` ("type 2 && xdotool key Return").
void type_keys(const VirtualScreen& screen, const std::string& window, const std::string& arguments);

/// Types with `arguments` again and again until `program` ends or `seconds` pass: a key pressed during the
/// report's short pause is discarded, so one key sent at a guessed moment may never count. The program's
/// status, or -1 when it did not end.
int type_keys_until_ended(const VirtualScreen& screen, const std::string& window, const std::string& arguments,
                          Background& program, double seconds);
