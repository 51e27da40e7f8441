#include "platform/terminal_screen.h"

#include "console/locale_text.h"
#include "platform/signal_wake.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>


namespace {

// A frame at most every this many milliseconds: the terminal's pace, not the program's.
constexpr int64_t FRAME_MILLISECONDS = 33;
// How long a lone Esc waits for the rest of a sequence.
constexpr int ESCAPE_WAIT_MILLISECONDS = 40;

// Besides the alternate screen and the hidden cursor: Alt with a key sends Esc before the key (the terminal's
// own setting saved first and put back at the end), so that Alt+E is not typed as an eight-bit character.
const char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[?1036s\x1b[?1036h\x1b[0m\x1b[2J";
const char LEAVE_SCREEN[] = "\x1b[0m\x1b[2J\x1b[?1036r\x1b[?25h\x1b[?1049l";

// A terminal that says it shows 24-bit colours, as terminals tell it to the programs they run.
bool offers_true_colour() {
  const char* colour_term = std::getenv("COLORTERM");
  return colour_term && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the signal handlers need to put the terminal back; written before they are installed.
struct Restore {
  int output_fd = -1, input_fd = -1;
  termios output{}, input{};
  bool output_ok = false, input_ok = false;
  std::atomic<bool> active{false};
};
Restore restore_state;
std::atomic<bool> size_changed{true};
// Set when the process goes on after a stop: the terminal is to be taken again (when it was given back) and
// drawn anew.
std::atomic<bool> continued{false};

void restore_terminal_now() {
  if (!restore_state.active.exchange(false)) return;
  ssize_t ignored = write(restore_state.output_fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
  (void)ignored;
  // Without a flush: keys typed as the program ends are the shell's.
  if (restore_state.input_ok) tcsetattr(restore_state.input_fd, TCSADRAIN, &restore_state.input);
  if (restore_state.output_ok) tcsetattr(restore_state.output_fd, TCSADRAIN, &restore_state.output);
}

// What is to be written on the terminal once the screen has left it (a report's line), however the program ends.
struct LastWords {
  std::string text;  // set before it is armed, never changed while armed
  std::atomic<int> descriptor{-1};
};
LastWords last_words;

void write_last_words() {
  const int descriptor = last_words.descriptor.exchange(-1);
  if (descriptor < 0) return;
  size_t done = 0;
  while (done < last_words.text.size()) {
    ssize_t wrote = write(descriptor, last_words.text.data() + done, last_words.text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

void on_ending_signal(int signal_number) {
  restore_terminal_now();  // write and tcsetattr are safe in a signal handler
  write_last_words();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void on_resize(int) {
  size_changed = true;
  wake_from_signal();
}

// Ctrl+Z, or SIGTSTP from elsewhere: the terminal is given back as it was, and the process stops as any other
// would; on SIGCONT it goes on here, and the wait for keys takes the terminal again.
void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal_now();
  struct sigaction stop_now {}, own {};
  stop_now.sa_handler = SIG_DFL;
  sigemptyset(&stop_now.sa_mask);
  sigaction(SIGTSTP, &stop_now, &own);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  raise(SIGTSTP);  // stopped here until continued
  sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
  sigaction(SIGTSTP, &own, nullptr);
  continued = true;
  wake_from_signal();
  errno = saved_errno;
}

void on_continue(int) {
  continued = true;
  wake_from_signal();
}

void handle_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void make_raw(termios& mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

}  // namespace

bool is_terminal(int fd) { return isatty(fd) == 1; }

TerminalEnds find_terminal(bool keys_redirected) {
  TerminalEnds ends;
  if (is_terminal(1)) {
    ends.output_fd = 1;
    if (!keys_redirected) ends.keys_fd = is_terminal(0) ? 0 : open("/dev/tty", O_RDWR | O_CLOEXEC);
  } else if (!keys_redirected && is_terminal(0)) {
    ends.output_fd = ends.keys_fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  }
  return ends;
}

TerminalScreen::TerminalScreen(Keyboard& keyboard, int output_fd, int input_fd, bool take_keys)
    : keyboard_(keyboard), output_fd_(output_fd), input_fd_(input_fd), take_keys_(take_keys) {}

TerminalScreen::~TerminalScreen() { close(); }

bool TerminalScreen::write_after_closing(int descriptor, const std::string& text) {
  struct stat screen {}, other {};
  if (!opened_ || !is_terminal(descriptor) || fstat(output_fd_, &screen) != 0 || fstat(descriptor, &other) != 0 ||
      screen.st_rdev != other.st_rdev) {
    return false;
  }
  last_words.text = text;
  last_words.descriptor = descriptor;
  return true;
}

bool TerminalScreen::open(const Surface& surface) {
  if (opened_) return true;
  if (!is_terminal(output_fd_)) return false;
  saved_output_ok_ = tcgetattr(output_fd_, &saved_output_) == 0;
  saved_input_ok_ = take_keys_ && input_fd_ != output_fd_ && tcgetattr(input_fd_, &saved_input_) == 0;
  restore_state.output_fd = output_fd_;
  restore_state.input_fd = input_fd_;
  restore_state.output = saved_output_;
  restore_state.input = saved_input_;
  restore_state.output_ok = saved_output_ok_;
  restore_state.input_ok = saved_input_ok_;
  restore_state.active = true;
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal_number, on_ending_signal);
  handle_signal(SIGWINCH, on_resize);
  handle_signal(SIGTSTP, on_stop);
  handle_signal(SIGCONT, on_continue);
  continued = false;
  take_terminal();
  opened_ = true;
  surface_ = &surface;
  canvas_ = TerminalCanvas{};
  canvas_.plain_cells = !locale_is_utf8();
  size_changed = false;
  lay_out();  // first, so that the answers about pixel sizes are read against the terminal's size
  ask_terminal_features();
  draw(true);
  return true;
}

void TerminalScreen::take_terminal() {
  // Without a flush: keys typed while the program starts are its type-ahead.
  if (saved_output_ok_) {
    termios raw = saved_output_;
    make_raw(raw);
    tcsetattr(output_fd_, TCSADRAIN, &raw);
  }
  if (saved_input_ok_) {
    termios raw = saved_input_;
    make_raw(raw);
    tcsetattr(input_fd_, TCSADRAIN, &raw);
  }
  // Those keys came through the modes of before, which turned their Enter (a carriage return) into a line feed.
  const termios& keys_mode = saved_input_ok_ ? saved_input_ : saved_output_;
  int waiting = 0;
  const bool keys_saved = saved_input_ok_ || (take_keys_ && input_fd_ == output_fd_ && saved_output_ok_);
  cooked_bytes_ = 0;
  if (take_keys_ && keys_saved && (keys_mode.c_iflag & ICRNL) && ioctl(input_fd_, FIONREAD, &waiting) == 0) {
    cooked_bytes_ = static_cast<size_t>(std::max(waiting, 0));
  }
  write_out(ENTER_SCREEN);
  restore_state.active = true;
}

void TerminalScreen::resume_if_continued() {
  if (!continued.exchange(false) || !opened_) return;
  // The modes put back at the end stay those of the start: a shell may hand the terminal over on `fg` in any
  // mode, even the program's own raw one.
  if (!restore_state.active) take_terminal();
  size_changed = true;  // laid out and drawn anew: the terminal may have changed meanwhile
}

void TerminalScreen::close() {
  if (!opened_) return;
  draw(false);  // the last frame (a finished build's last words) is shown before the screen is left
  opened_ = false;
  surface_ = nullptr;
  restore_terminal_now();
  write_last_words();
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}) std::signal(signal_number, SIG_DFL);
}

void TerminalScreen::write_out(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(output_fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // the terminal is gone: nothing more to show
    done += static_cast<size_t>(wrote);
  }
}

void TerminalScreen::ask_terminal_features() {
  // The pixel sizes first (many terminals answer only some of them, or none), then the device attributes, which
  // every terminal answers: once those are in, the other answers have come too, if they come at all.
  write_out("\x1b[14t\x1b[16t\x1b[?1;1;0S\x1b[c");
  const int64_t until = now_ms() + 500;
  features_answered_ = false;
  while (!features_answered_ && now_ms() < until && !input_ended_) read_input(50);
  choose_cell_size();
}

void TerminalScreen::choose_cell_size() {
  int width = kernel_cell_width_, height = kernel_cell_height_;
  if (width <= 0 || height <= 0) width = area_cell_width_, height = area_cell_height_;
  if (width <= 0 || height <= 0) width = reported_cell_width_, height = reported_cell_height_;
  // Cells smaller than the screen's own 8 x 16 would lose pixel rows: half blocks show every cell whole instead.
  // A picture is drawn at the terminal's own pixel size, whatever it is.
  const bool whole_cells = width >= CELL_WIDTH && height >= CELL_HEIGHT;
  const bool sixel = sixel_offered_ && width > 0 && height > 0 && (picture_ || whole_cells);
  if (sixel == canvas_.sixel && (!sixel || (width == canvas_.cell_width && height == canvas_.cell_height))) return;
  canvas_.sixel = sixel;
  canvas_.cell_width = sixel ? width : 0;
  canvas_.cell_height = sixel ? height : 0;
  redraw_all_ = true;
}

void TerminalScreen::lay_out() {
  winsize size{};
  const bool known = ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  if (known && !picture_ && (size.ws_col < TEXT_COLUMNS || size.ws_row < TEXT_ROWS)) {
    write_out(to_locale_text("\x1b[0m\x1b[2J\x1b[Hkorandel a besoin d'un terminal d'au moins 80 colonnes sur 30 lignes\r\n(" +
                             std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
                             " ici) : agrandissez-le."));
    too_small_shown_ = true;
    return;
  }
  too_small_shown_ = false;
  columns_ = known ? size.ws_col : TEXT_COLUMNS;
  rows_ = known ? size.ws_row : TEXT_ROWS;
  // A changed font shows in the pixel size; terminals that do not fill it in are asked again, and their
  // answers come in with the keys.
  kernel_cell_width_ = known && size.ws_xpixel > 0 ? size.ws_xpixel / columns_ : 0;
  kernel_cell_height_ = known && size.ws_ypixel > 0 ? size.ws_ypixel / rows_ : 0;
  if (kernel_cell_width_ <= 0 || kernel_cell_height_ <= 0) {
    area_cell_width_ = area_cell_height_ = 0;
    if (features_answered_) write_out("\x1b[14t\x1b[16t");
  }
  choose_cell_size();
  if (picture_) {
    redraw_all_ = false;
    return;  // the picture paints every cell
  }
  canvas_.row_offset = (rows_ - TEXT_ROWS) / 2;
  canvas_.column_offset = (columns_ - TEXT_COLUMNS) / 2;
  write_out("\x1b[0m\x1b[2J" + black_surround(canvas_, columns_, rows_));
  canvas_.known = false;
  redraw_all_ = false;
}

void TerminalScreen::draw(bool force) {
  if (!opened_ || !surface_) return;
  resume_if_continued();
  if (size_changed.exchange(false)) {
    lay_out();
    force = true;
  }
  if (too_small_shown_) return;
  if (picture_) {
    if (!force && !redraw_all_ && picture_changes_ == drawn_picture_changes_) return;
    redraw_all_ = false;
    PictureTerminal terminal;
    terminal.columns = columns_;
    terminal.rows = rows_;
    terminal.sixel = canvas_.sixel;
    terminal.cell_width = canvas_.cell_width;
    terminal.cell_height = canvas_.cell_height;
    terminal.colour_registers = colour_registers_;
    terminal.true_colour = offers_true_colour();
    terminal.plain_cells = canvas_.plain_cells;
    write_out(render_picture(*picture_, picture_width_, picture_height_, terminal));
    drawn_picture_changes_ = picture_changes_;
    last_frame_ms_ = now_ms();
    return;
  }
  if (redraw_all_) {
    // Cells drawn at another cell size would leave stripes between them.
    redraw_all_ = false;
    write_out("\x1b[0m\x1b[2J" + black_surround(canvas_, columns_, rows_));
    canvas_.known = false;
    force = true;
  }
  if (!force && surface_->changes == drawn_changes_) return;
  std::string out;
  render_changes(*surface_, canvas_, out);
  write_out(out);
  drawn_changes_ = surface_->changes;
  last_frame_ms_ = now_ms();
}

void TerminalScreen::show_picture(const std::vector<uint8_t>* rgb, int width, int height) {
  picture_ = rgb;
  picture_width_ = width;
  picture_height_ = height;
  picture_changed();
}

void TerminalScreen::refresh() {
  if (!opened_) return;
  if (now_ms() - last_frame_ms_ < FRAME_MILLISECONDS) return;
  if (take_keys_) read_input(0);
  draw(false);
  last_frame_ms_ = now_ms();
}

void TerminalScreen::take_events() {
  if (!opened_) return;
  read_input(0);
  draw(false);
}

void TerminalScreen::beep() { write_out("\a"); }

void TerminalScreen::take_decoded(bool input_paused) {
  while (auto decoded = decoder_.next(input_paused)) {
    switch (decoded->kind) {
      case TerminalKeyDecoder::Kind::key:
        if (take_keys_ && decoded->key == ctrl('Z')) {
          // The terminal's suspend key, as the terminal itself would send it: to the whole process group.
          kill(0, SIGTSTP);
        } else if (take_keys_ && !press_key(keyboard_, decoded->key)) {
          beep();
        }
        break;
      case TerminalKeyDecoder::Kind::device_attributes:
        sixel_offered_ = decoded->sixel;
        features_answered_ = true;
        break;
      case TerminalKeyDecoder::Kind::colour_registers:
        colour_registers_ = decoded->width;
        if (picture_) redraw_all_ = true;
        break;
      case TerminalKeyDecoder::Kind::cell_size:
        reported_cell_width_ = decoded->width;
        reported_cell_height_ = decoded->height;
        if (features_answered_) choose_cell_size();
        break;
      case TerminalKeyDecoder::Kind::text_area_size:
        area_cell_width_ = decoded->width / columns_;
        area_cell_height_ = decoded->height / rows_;
        if (features_answered_) choose_cell_size();
        break;
      case TerminalKeyDecoder::Kind::ignored:
        break;
    }
  }
}

void TerminalScreen::read_input(int timeout_ms) {
  if (input_ended_) return;
  // The terminal's answers come the way its keys do; without its keys, through the output's own device.
  const int fd = take_keys_ ? input_fd_ : output_fd_;
  // A signal (Ctrl+C from elsewhere, a resize, a continue) ends the wait early too.
  int ready = wait_readable(fd, -1, timeout_ms);
  if (ready > 0) {
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got && cooked_bytes_ > 0; ++i, --cooked_bytes_) {
        if (buffer[i] == '\n') buffer[i] = '\r';
      }
      decoder_.feed(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      input_ended_ = true;  // the terminal hung up
      if (take_keys_) keyboard_.hung_up = true;
    }
    take_decoded(false);
  } else if (ready == 0 && timeout_ms >= 0 && decoder_.has_pending()) {
    take_decoded(true);
  }
}

void TerminalScreen::collect_events(Keyboard&) {
  if (!opened_ || !take_keys_) return;
  for (int reads = 0; reads < 64 && !input_ended_; ++reads) {
    pollfd request{input_fd_, POLLIN, 0};
    if (poll(&request, 1, 0) <= 0) break;
    read_input(0);
  }
}

bool TerminalScreen::wait_event(Keyboard& keyboard) {
  const uint64_t presses_before = keyboard.presses;
  while (keyboard.presses == presses_before) {
    // SIGINT (kill -INT; Ctrl+C typed arrives as a key) is the break key, as in the window.
    if (take_break_signal()) request_break(keyboard);
    if (keyboard.presses != presses_before) break;
    if (input_ended_) return false;
    draw(false);
    // Nothing to do until a key, an answer or a signal comes, save finishing a lone Esc.
    read_input(decoder_.has_pending() ? ESCAPE_WAIT_MILLISECONDS : -1);
  }
  return true;
}
