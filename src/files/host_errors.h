// How the host's refusals become the program's error numbers.
#pragma once

/// What the file table was doing when the host refused.
enum class HostStep {
  open_positioned,  // finding, creating or opening a file for positioned access
  open_output,      // finding, creating or opening a file for sequential output
  transfer,         // reading, writing, measuring, cutting or closing an open file
  remove,           // finding or deleting the files of delete_file
};

/// The error number for host error `error` (an errno value) met during `step`.
int error_number_for(HostStep step, int error);

/// Whether `error` refuses the access form asked for, so that open_positioned tries the next one.
bool is_access_refusal(int error);
