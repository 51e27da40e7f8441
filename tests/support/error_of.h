// The error number an action ends the program with.
#pragma once

#include <functional>

#include "console/program_end.h"

/// The error number that `action` raises, or 0 when it returns.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.error_number;
  }
  return 0;
}
