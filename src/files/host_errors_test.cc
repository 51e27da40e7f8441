/*
 * Checks, case by case, how host errors become error numbers and which errors count as an access
 * refusal. Each case pairs a step with an errno value, because one errno can give different
 * numbers by step: EMFILE gives ERROR_PATH_ACCESS while opening for positioned access but
 * ERROR_TOO_MANY_FILES while opening for output. The EXDEV rows pin down what each step gives for
 * an errno it has no entry for.
 */
#include "files/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/program_end.h"

namespace {
TEST(HostErrors, EachHostErrorGivesTheNumberOfItsStep) {
  struct Case {
    HostStep step;
    int host_error;
    int expected;
  };
  // During remove, EBUSY gives ERROR_FILE_NOT_FOUND, the same as ENOENT, while EACCES there gives
  // ERROR_PATH_ACCESS.
  const Case cases[] = {
      {HostStep::open_positioned, ENOENT, ERROR_PATH_NOT_FOUND},
      {HostStep::open_output, ENOTDIR, ERROR_PATH_NOT_FOUND},
      {HostStep::open_positioned, EACCES, ERROR_PATH_ACCESS},
      {HostStep::open_positioned, EISDIR, ERROR_PATH_ACCESS},
      {HostStep::open_output, EROFS, ERROR_PERMISSION_DENIED},
      {HostStep::transfer, EROFS, ERROR_PERMISSION_DENIED},
      {HostStep::transfer, ENOSPC, ERROR_DISK_FULL},
      {HostStep::transfer, EFBIG, ERROR_DISK_FULL},
      {HostStep::transfer, EDQUOT, ERROR_DISK_FULL},
      {HostStep::transfer, EIO, ERROR_DEVICE_IO},
      {HostStep::transfer, EBADF, ERROR_PATH_ACCESS},  // a write to a file opened for reading only
      {HostStep::transfer, ETXTBSY, ERROR_PERMISSION_DENIED},
      {HostStep::open_positioned, EMFILE, ERROR_PATH_ACCESS},
      {HostStep::open_output, EMFILE, ERROR_TOO_MANY_FILES},
      {HostStep::open_output, EMLINK, ERROR_TOO_MANY_FILES},
      {HostStep::open_positioned, ENOMEM, ERROR_OUT_OF_MEMORY},
      {HostStep::open_positioned, ENOMEDIUM, ERROR_DISK_NOT_READY},
      {HostStep::transfer, EMEDIUMTYPE, ERROR_DISK_MEDIA},
      {HostStep::open_positioned, ENXIO, ERROR_DEVICE_UNAVAILABLE},
      {HostStep::remove, EACCES, ERROR_PATH_ACCESS},
      {HostStep::remove, EBUSY, ERROR_FILE_NOT_FOUND},
      {HostStep::remove, ENOENT, ERROR_FILE_NOT_FOUND},
      {HostStep::remove, EROFS, ERROR_PERMISSION_DENIED},
      // An error of no row.
      {HostStep::open_positioned, EXDEV, ERROR_PATH_ACCESS},
      {HostStep::open_output, EXDEV, ERROR_TOO_MANY_FILES},
      {HostStep::transfer, EXDEV, ERROR_DEVICE_IO},
      {HostStep::remove, EXDEV, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The message names the step by its enum value (0 for open_positioned through 3 for remove),
    // so that a failing row can be found.
    EXPECT_EQ(error_number_for(c.step, c.host_error), c.expected)
        << "step " << static_cast<int>(c.step) << " errno " << c.host_error;
  }
}

TEST(HostErrors, OnlyRefusedAccessLeadsToTheNextAccessForm) {
  // EROFS and ETXTBSY count as refusals, so they move open_positioned on to its next access form
  // instead of ending the open.
  for (int error : {EACCES, EPERM, EROFS, ETXTBSY}) EXPECT_TRUE(is_access_refusal(error)) << error;
  for (int error : {ENOENT, EIO, EMFILE, ENOTDIR}) EXPECT_FALSE(is_access_refusal(error)) << error;
}
}  // namespace
