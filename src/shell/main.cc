// korandel: prepares the EPROM image of a video test-pattern generator from two pictures.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console/fatal_report.h"
#include "console/locale_text.h"
#include "files/real_host.h"
#include "platform/front_end.h"
#include "shell/command_support.h"
#include "shell/commands.h"
#include "shell/menu.h"

namespace {

// A standard descriptor that was closed at start would be the number of the next file opened, and whatever the
// program writes to that stream (or has a child write there) would go into that file: each closed one holds
// /dev/null instead, open for reading only, so that reading ends at once and writing fails as it would have.
void hold_closed_standard_descriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);  // the lowest free number: this one
    if (held >= 0 && held != descriptor) ::close(held);
  }
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_descriptors();
  use_environment_locale();
  // A file-size limit then fails the write that passes it, which is reported like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // With arguments, a command runs without the dialogue's screen or keyboard.
  if (argc > 1) {
    // Standard output through a buffer that keeps why a write failed, for the message that says so.
    DescriptorBuffer output_buffer(STDOUT_FILENO);
    std::ostream output(&output_buffer);
    return run_command(std::vector<std::string>(argv + 1, argv + argc), output, std::cerr);
  }
  Session session;
  RealHostFileSystem host;
  session.files.host = &host;
  session.input_redirected = input_is_redirected(0);
  session.output_redirected = is_redirected(1);
  FrontEnd front_end = choose_front_end(session.keyboard, session.input_redirected);
  session.console.display = front_end.display;
  session.keyboard.source = front_end.keys;
  int status = run_until_end(session, [](Session& s) { run_main_menu(s); });
  restore_start_up_mode(session.console);
  if (!session.closing_message.empty()) {
    std::fprintf(session.standard_error, "%s\n", to_locale_text(session.closing_message).c_str());
  }
  return status;
}
