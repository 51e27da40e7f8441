// The standard test patterns korandel draws itself, in the eight colours the board shows, placed for what it
// shows: 400 columns and the 287 top rows of a picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "eprom/picture.h"

/// One built-in pattern: its name on the command line and a one-line French description in code page 850.
struct TestPattern {
  std::string name;
  std::string description;
};

/// The built-in patterns, in the order they are listed.
const std::vector<TestPattern>& test_patterns();

/// Draws the pattern called `name` over the whole of `picture`; false, with `picture` untouched, for a name that
/// is not one of test_patterns().
bool make_test_pattern(std::string_view name, Picture& picture);
