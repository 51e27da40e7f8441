/*
 * Implements the test fixture: the constructor points the session's console, keyboard and standard
 * streams at the fixture's offscreen display, scripted keys and temporary files, and read_stream
 * reads those files back for the tests.
 */
#include "support/test_session.h"

#include "console/fatal_report.h"

TestSession::TestSession() {
  session->console.display = &display;
  session->keyboard.source = &keys;
  session->standard_output = output;
  session->standard_error = errors;
  set_graphics_screen(session->console);
}

TestSession::~TestSession() {
  std::fclose(output);
  std::fclose(errors);
}

int TestSession::run(const std::function<void(Session&)>& body) { return run_until_end(*session, body); }

std::string TestSession::row(int r) const {
  std::string text;
  for (int c = 1; c <= TEXT_COLUMNS; ++c) {
    // Cells run row by row from 1-based r and c, so row 2, column 1 is index TEXT_COLUMNS.
    int16_t cell = session->console.surface.cells[static_cast<size_t>((r - 1) * TEXT_COLUMNS + c - 1)];
    text += cell == CELL_GRAPHICS ? '#' : static_cast<char>(cell);
  }
  return text;
}

std::string TestSession::trimmed_row(int r) const {
  std::string text = row(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string read_stream(std::FILE* stream) {
  std::fflush(stream);
  long end = std::ftell(stream);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(stream);
  size_t got = std::fread(text.data(), 1, text.size(), stream);
  text.resize(got);
  // Returns to the end so the session's later writes follow what was read instead of overwriting
  // it.
  std::fseek(stream, 0, SEEK_END);
  return text;
}

std::string TestSession::standard_output() const { return read_stream(output); }
std::string TestSession::standard_error() const { return read_stream(errors); }
