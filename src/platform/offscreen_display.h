// A display that nobody sees: the program runs on its surface from scripts and in tests.
#pragma once

#include "console/display.h"

struct OffscreenDisplay : Display {
  bool is_open = false;
  int opens = 0;
  int closes = 0;
  int beeps = 0;

  bool open(const Surface&) override {
    is_open = true;
    ++opens;
    return true;
  }
  void close() override {
    if (is_open) ++closes;
    is_open = false;
  }
  void refresh() override {}
  void beep() override { ++beeps; }
  bool visible() const override { return false; }
};

/// A display that cannot show the graphics screen: there is no window system and no way to show one.
struct UnavailableDisplay : Display {
  bool open(const Surface&) override { return false; }
  void close() override {}
  void refresh() override {}
  void beep() override {}
  bool visible() const override { return false; }
};
