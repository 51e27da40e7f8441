// A session on a surface nobody sees, with scripted keys: what most tests run the program's procedures in.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/scripted_keys.h"
#include "console/session.h"
#include "platform/offscreen_display.h"

struct TestSession {
  OffscreenDisplay display;
  ScriptedKeys keys;
  std::unique_ptr<Session> session = std::make_unique<Session>();
  std::FILE* output = std::tmpfile();  // the process's standard output, as the report sees it
  std::FILE* errors = std::tmpfile();  // its standard error

  /// Wires the session to the offscreen display and the scripted keys; the graphics screen is on.
  TestSession();
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  Session& operator*() { return *session; }
  Session* operator->() { return session.get(); }

  /// Runs `body` as the program would run it, reports included; returns the exit status.
  int run(const std::function<void(Session&)>& body);

  /// The characters of text row `row` (1 to 30), from the cells; graphics cells read as '#'.
  std::string row(int row) const;
  /// Row `row` without its trailing blanks.
  std::string trimmed_row(int row) const;
  /// Everything written to standard output / standard error so far.
  std::string standard_output() const;
  std::string standard_error() const;
};

/// Reads a whole stdio stream from its start.
std::string read_stream(std::FILE* stream);
