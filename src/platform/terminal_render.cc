/*
 * Turns the console's pixel surface into terminal output, one character cell at a time.
 * render_changes walks every text row and column and compares each cell with the copy held in the
 * canvas. For each changed cell it sends one of three things: the cell's character (with underline
 * or reverse video for the editor's mark), a sixel image, or a coloured half block or blank. It
 * then copies the cell into the canvas, so the next frame skips it. Cursor position and colour
 * state are tracked within one call only, to spare redundant moves and colour changes.
 */
#include "platform/terminal_render.h"

#include <cstdio>
#include <cstring>

#include "console/cp850.h"
#include "console/glyphs.h"
#include "console/locale_text.h"

namespace {

// Rows and columns count from 1, and the surface is stored row by row, SCREEN_WIDTH bytes per
// pixel row; row 2, column 3 starts CELL_HEIGHT * SCREEN_WIDTH + 2 * CELL_WIDTH bytes in.
size_t cell_offset(int row, int column) {
  return static_cast<size_t>((row - 1) * CELL_HEIGHT * SCREEN_WIDTH + (column - 1) * CELL_WIDTH);
}

const uint8_t* cell_origin(const uint8_t* pixels, int row, int column) { return pixels + cell_offset(row, column); }

bool cell_equal(const uint8_t* a, const uint8_t* b) {
  // A cell's pixel rows lie SCREEN_WIDTH apart, so each row is compared on its own.
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    if (std::memcmp(a + y * SCREEN_WIDTH, b + y * SCREEN_WIDTH, CELL_WIDTH) != 0) return false;
  }
  return true;
}

void copy_cell(uint8_t* to, const uint8_t* from) {
  for (int y = 0; y < CELL_HEIGHT; ++y) std::memcpy(to + y * SCREEN_WIDTH, from + y * SCREEN_WIDTH, CELL_WIDTH);
}

// The first pixel row (from 0) where the cell differs from the glyph of `byte`, white on black; CELL_HEIGHT
// when it is exactly the glyph.
int first_row_off_glyph(const uint8_t* cell, uint8_t byte) {
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    for (int x = 0; x < CELL_WIDTH; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel; a lit pixel must be attribute 15 and an unlit
      // one 0.
      bool lit = GLYPH_TABLE[byte][y] & (0x80 >> x);
      if (cell[y * SCREEN_WIDTH + x] != (lit ? 15 : 0)) return y;
    }
  }
  return CELL_HEIGHT;
}

// A percentage of full intensity, rounded to the nearest.
int percent(uint8_t intensity) { return (intensity * 100 + 127) / 255; }

// The colour of half a cell: the most frequent attribute, except that a line drawn across a black half
// (at least one pixel row's worth) shows rather than vanishing into the black.
uint8_t half_colour(const uint8_t* cell, int first_row, int rows = CELL_HEIGHT / 2) {
  int counts[16] = {};
  for (int y = first_row; y < first_row + rows; ++y) {
    for (int x = 0; x < CELL_WIDTH; ++x) ++counts[cell[y * SCREEN_WIDTH + x] & 15];
  }
  // Only a strictly larger count replaces the best, so a tie keeps the lower attribute.
  int best = 0;
  for (int a = 1; a < 16; ++a) {
    if (counts[a] > counts[best]) best = a;
  }
  // When black wins, any colour with at least a full pixel row's worth wins instead, the most
  // frequent of those: one row of 7 across an 8 x 8 black half counts 56 to 8, and 7 is chosen.
  if (best == 0) {
    int line_count = 0;
    for (int a = 1; a < 16; ++a) {
      if (counts[a] >= CELL_WIDTH && counts[a] > line_count) {
        best = a;
        line_count = counts[a];
      }
    }
  }
  return static_cast<uint8_t>(best);
}

void append_colour(std::string& out, int layer, uint8_t attribute) {
  const Rgb& c = SCREEN_PALETTE[attribute];
  char text[32];
  // Layer 38 is the foreground and 48 the background, both as 24-bit RGB from the palette.
  std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", layer, c.red, c.green, c.blue);
  out += text;
}

void append_move(std::string& out, int row, int column) {
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out += text;
}

}  // namespace

std::string block_cell(const Surface& surface, int row, int column) {
  const uint8_t* cell = cell_origin(surface.pixels.data(), row, column);
  std::string out;
  append_colour(out, 38, half_colour(cell, 0));
  // The foreground covers the top half's pixel rows and the background the bottom half's, matching
  // the upper half block.
  append_colour(out, 48, half_colour(cell, CELL_HEIGHT / 2));
  out += "\xE2\x96\x80";  // U+2580 upper half block
  return out;
}

std::string plain_cell(const Surface& surface, int row, int column) {
  std::string out;
  append_colour(out, 48, half_colour(cell_origin(surface.pixels.data(), row, column), 0, CELL_HEIGHT));
  out += ' ';
  return out;
}

std::string black_surround(const TerminalCanvas& canvas, int columns, int rows) {
  std::string out = "\x1b[0;40m";
  for (int row = 1; row <= rows; ++row) {
    // row_offset is the number of rows above the screen, so its rows are row_offset + 1 through
    // row_offset + TEXT_ROWS.
    const bool screen_row = row > canvas.row_offset && row <= canvas.row_offset + TEXT_ROWS;
    if (!screen_row) {
      append_move(out, row, 1);
      out.append(static_cast<size_t>(columns), ' ');
      continue;
    }
    if (canvas.column_offset > 0) {
      append_move(out, row, 1);
      out.append(static_cast<size_t>(canvas.column_offset), ' ');
    }
    // With 100 columns and a column offset of 10, ten blanks go left and ten start at column 91.
    const int right = canvas.column_offset + TEXT_COLUMNS + 1;
    if (right <= columns) {
      append_move(out, row, right);
      out.append(static_cast<size_t>(columns - right + 1), ' ');
    }
  }
  out += "\x1b[0m";
  return out;
}

std::string sixel_cell(const Surface& surface, int row, int column, int width, int height) {
  const uint8_t* cell = cell_origin(surface.pixels.data(), row, column);
  // Each output pixel takes the source pixel found by integer scaling: with width 16 for
  // CELL_WIDTH 8, x = 5 reads source column 2.
  auto source = [&](int x, int y) {
    return cell[(y * CELL_HEIGHT / height) * SCREEN_WIDTH + x * CELL_WIDTH / width] & 15;
  };
  bool used[16] = {};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) used[source(x, y)] = true;
  }
  // DCS with raster attributes: a pixel aspect of 1:1 and the image's width and height.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int a = 0; a < 16; ++a) {
    if (!used[a]) continue;
    const Rgb& c = SCREEN_PALETTE[a];
    // Components become percentages: 85 gives (8500 + 127) / 255 = 33 and 170 gives 67.
    out += "#" + std::to_string(a) + ";2;" + std::to_string(percent(c.red)) + ";" + std::to_string(percent(c.green)) +
           ";" + std::to_string(percent(c.blue));
  }
  // Each band covers six pixel rows; bit k is row band + k, written as the character 63 + bits.
  // Colours with no pixel in a band are left out of it.
  for (int band = 0; band < height; band += 6) {
    bool first_colour = true;
    for (int a = 0; a < 16; ++a) {
      if (!used[a]) continue;
      std::string line;
      bool any = false;
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        // A last band shorter than six rows leaves its missing bits zero.
        for (int k = 0; k < 6 && band + k < height; ++k) {
          if (source(x, band + k) == a) bits |= 1 << k;
        }
        any = any || bits != 0;
        line += static_cast<char>(63 + bits);
      }
      if (!any) continue;
      // The colours of a band never overlap, because each pixel has one attribute.
      if (!first_colour) out += "$";  // back to the band's start for the next colour
      out += "#" + std::to_string(a) + line;
      first_colour = false;
    }
    out += "-";  // next band
  }
  out += "\x1b\\";
  return out;
}

void render_changes(const Surface& surface, TerminalCanvas& canvas, std::string& out) {
  int cursor_row = -1, cursor_column = -1;  // where the terminal's cursor stands, when known
  bool plain_colours = false;               // white on black is selected
  for (int row = 1; row <= TEXT_ROWS; ++row) {
    for (int column = 1; column <= TEXT_COLUMNS; ++column) {
      const uint8_t* now = cell_origin(surface.pixels.data(), row, column);
      uint8_t* shown = canvas.shown.data() + cell_offset(row, column);
      // With the canvas not yet known, every cell is sent.
      if (canvas.known && cell_equal(now, shown)) continue;
      // After a character or a half block, the terminal's cursor stands one column right, so a run
      // of changed cells along a row needs only one move.
      if (cursor_row != row || cursor_column != column) {
        append_move(out, row + canvas.row_offset, column + canvas.column_offset);
      }
      int16_t text = surface.cells[static_cast<size_t>((row - 1) * TEXT_COLUMNS + column - 1)];
      if (text != CELL_GRAPHICS) {
        auto byte = static_cast<uint8_t>(text);
        // Consecutive text cells share one white-on-black selection; any drawn cell sets its own
        // colours and clears it.
        if (!plain_colours) {
          out += "\x1b[0;97;40m";
          plain_colours = true;
        }
        std::string shown_text = byte == 0 ? " " : code_point_to_locale(glyph_code_point(byte));
        if (shown_text.empty()) shown_text = "?";
        // A character cell whose pixels are not its glyph carries the line editor's cursor mark: a low bar
        // (overwrite) becomes an underline, a half block (insert) reverse video.
        const int mark_row = first_row_off_glyph(now, byte);
        // If the glyph differs only in the last two pixel rows, the cell is underlined; any
        // earlier difference gives reverse video. With CELL_HEIGHT 16, a first difference at row
        // 14 underlines and one at row 8 reverses.
        if (mark_row < CELL_HEIGHT - 2) {
          out += "\x1b[7m" + shown_text + "\x1b[27m";
        } else if (mark_row < CELL_HEIGHT) {
          out += "\x1b[4m" + shown_text + "\x1b[24m";
        } else {
          out += shown_text;
        }
        cursor_row = row;
        cursor_column = column + 1;
      } else if (canvas.sixel && canvas.cell_width > 0 && canvas.cell_height > 0) {
        out += sixel_cell(surface, row, column, canvas.cell_width, canvas.cell_height);
        cursor_row = cursor_column = -1;  // terminals differ in where a sixel image leaves the cursor
        plain_colours = false;
      } else {
        out += canvas.plain_cells ? plain_cell(surface, row, column) : block_cell(surface, row, column);
        plain_colours = false;
        cursor_row = row;
        cursor_column = column + 1;
      }
      copy_cell(shown, now);
    }
  }
  // After a drawn cell the colours are reset so later output starts plain; text's white on black
  // is left selected.
  if (!plain_colours && !out.empty()) out += "\x1b[0m";
  canvas.known = true;
}
