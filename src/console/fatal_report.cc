#include "console/fatal_report.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <new>
#include <thread>

#include "console/cp850.h"
#include "console/line_input.h"
#include "console/locale_text.h"

namespace {

const std::map<int, std::string>& error_texts() {
  static const std::map<int, std::string> texts = {
      {5, cp850("Appel de fonction interdit")},
      {6, cp850("Dépassement de capacité")},
      {7, cp850("Mémoire insuffisante")},
      {13, cp850("Types incompatibles")},
      {25, cp850("Défaillance du périphérique")},
      {52, cp850("Nom ou numéro de fichier incorrect")},
      {53, cp850("Fichier non trouvé")},
      {54, cp850("Mode d'accès au fichier incorrect")},
      {55, cp850("Fichier déjà ouvert")},
      {57, cp850("Erreur d'entrée/sortie sur périphérique")},
      {61, cp850("Disque saturé")},
      {62, cp850("Entrée hors des limites du fichier")},
      {63, cp850("Numéro d'enregistrement incorrect")},
      {64, cp850("Nom de fichier incorrect")},
      {67, cp850("Trop de fichiers")},
      {68, cp850("Périphérique non disponible")},
      {70, cp850("Accès refusé")},
      {71, cp850("Disque non prêt")},
      {72, cp850("Disque défectueux")},
      {75, cp850("Erreur de chemin d'accès/d'accès au fichier")},
      {76, cp850("Chemin d'accès introuvable")},
  };
  return texts;
}

// Pause before the key prompt takes a key, so that keys still being typed do not answer it.
constexpr auto KEY_PROMPT_PAUSE = std::chrono::milliseconds(200);

// The report goes through standard output: onto the screen at the cursor, or into the redirected stream.
struct ReportWriter {
  Session& session;
  std::string copy;  // everything written, for the copy on standard error

  void write(std::string_view text) {
    copy += text;
    if (session.output_redirected) {
      for (char ch : text) std::fputc(static_cast<unsigned char>(ch), session.standard_output);
      std::fflush(session.standard_output);
      return;
    }
    Console& console = session.console;
    if (!console.graphics_on) return;
    for (char ch : text) {
      if (ch == '\r') {
        console.cursor_column = 1;
      } else if (ch == '\n') {
        int column = console.cursor_column;
        end_line(console);
        console.cursor_column = column;
      } else {
        write_character(console, static_cast<uint8_t>(ch));
      }
    }
    ++console.surface.changes;
  }
};

void show_key_prompt(Session& session, ReportWriter& writer) {
  writer.write("\r\n");
  writer.write(cp850("Appuyez sur une touche pour retourner au système"));
  Keyboard& keyboard = session.keyboard;
  Display* display = session.console.display;
  auto until = std::chrono::steady_clock::now() + KEY_PROMPT_PAUSE;
  while (std::chrono::steady_clock::now() < until) {
    if (display) display->refresh();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (display) display->refresh();
  keyboard.key_queue.clear();
  const uint64_t presses_before = keyboard.presses;
  while (keyboard.presses == presses_before && !keyboard.nobody_at_keyboard) {
    if (!keyboard.source || !keyboard.source->wait_event(keyboard)) break;
  }
  keyboard.key_queue.clear();  // the key is taken, not shown
  writer.write("\r\n");
}

// The report as standard error gets it: in the locale's characters, without carriage returns or leading empty
// lines, ending its line.
std::string report_copy(const std::string& report) {
  std::string cleaned;
  for (char ch : to_locale_text(report)) {
    if (ch != '\r') cleaned += ch;
  }
  while (!cleaned.empty() && cleaned.front() == '\n') cleaned.erase(0, 1);
  if (!cleaned.empty() && cleaned.back() != '\n') cleaned += '\n';
  return cleaned;
}

void write_copy(Session& session, const std::string& copy) {
  std::fputs(copy.c_str(), session.standard_error);
  std::fflush(session.standard_error);
}

// Steps shared by both reports once their text is out: files, key prompt, display, status.
[[noreturn]] void finish_report(Session& session, ReportWriter& writer, int status) {
  // An output cut short by the report is not put in place of the file it was to replace.
  abandon_outputs(session.files);
  try {
    close_all_files(session.files);
  } catch (const FatalError&) {
    // The program is already ending with a report; a file that fails to close now has nothing more to say.
  }
  // The copy carries the report alone: the key prompt is not part of it.
  const std::string copy = report_copy(writer.copy);
  // Standard error gets its line before the wait, so that a kill during the wait cannot lose it; the terminal
  // that the screen is drawn on gets it as the screen leaves it, or it would be drawn over.
  const int error_descriptor = ::fileno(session.standard_error);
  Display* display = session.console.display;
  std::fflush(session.standard_error);
  if (error_descriptor < 0 || !display || !display->visible() || !display->write_after_closing(error_descriptor, copy)) {
    write_copy(session, copy);
  }
  if (console_is_interactive(session) && session.console.graphics_on) show_key_prompt(session, writer);
  restore_start_up_mode(session.console);
  throw ProgramEnd{status};
}

}  // namespace

const std::string& error_text(int error_number) {
  static const std::string unprintable = cp850("Erreur non imprimable");
  auto found = error_texts().find(error_number);
  return found == error_texts().end() ? unprintable : found->second;
}

void end_program(Session& session) {
  close_all_files(session.files);
  restore_start_up_mode(session.console);
  // A window closed while the program worked (a build finishes first) was the user asking to stop.
  throw ProgramEnd{session.keyboard.window_closed ? BREAK_EXIT_STATUS : 0};
}

void report_fatal_error(Session& session, int error_number, ErrorPlace place) {
  ReportWriter writer{session, {}};
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", place.segment, place.offset);
  writer.write("\r\n");
  writer.write(error_text(error_number));
  writer.write(cp850(" dans module VELDRUN  à l'adresse "));
  writer.write(where);
  writer.write("\r\n");
  int status = error_number >= 1 && error_number <= 255 ? error_number : 255;
  finish_report(session, writer, status);
}

void report_break(Session& session) {
  session.keyboard.key_queue.clear();
  ReportWriter writer{session, {}};
  writer.write("*Rupture*");
  finish_report(session, writer, BREAK_EXIT_STATUS);
}

void end_after_hang_up(Session& session) {
  try {
    close_all_files(session.files);
  } catch (const FatalError&) {
    // Nobody is left to read what a file that fails to close has to say.
  }
  restore_start_up_mode(session.console);
  throw ProgramEnd{HANG_UP_EXIT_STATUS};
}

int run_until_end(Session& session, const std::function<void(Session&)>& body) {
  try {
    try {
      body(session);
      end_program(session);
    } catch (const FatalError& error) {
      report_fatal_error(session, error.error_number, error.place);
    } catch (const BreakRequest&) {
      report_break(session);
    } catch (const HangUp&) {
      end_after_hang_up(session);
    } catch (const std::bad_alloc&) {
      report_fatal_error(session, ERROR_OUT_OF_MEMORY, place_of(std::source_location::current()));
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}
