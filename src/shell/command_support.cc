/*
 * Shared plumbing for the command-line commands. Program texts written readably go through code
 * page 850 into the locale's character set (say), and names given by the user are only escaped
 * (shown); about and the usage text are built from these two. parse_command_arguments splits a
 * command's arguments into options and operands against a table of OptionRule, and sets the exit
 * status when it stops the command. DescriptorBuffer writes straight to a descriptor and keeps the
 * first errno, which stream_error reads back after a flush. The loaders and distinct report each
 * problem as one line on the error stream and return false, so callers can chain them with ||.
 */
#include "shell/command_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "files/atomic_file.h"
#include "pictures/picture_files.h"
#include "shell/commands.h"

namespace {

// Each line goes through say when written, so the accented letters become the locale's own
// encoding.
const char* const USAGE_LINES[] = {
    "usage : korandel                               le dialogue",
    "        korandel build IMAGE1 IMAGE2 EPROM     fait l'EPROM des deux images",
    "        korandel verify IMAGE1 IMAGE2 EPROM    compare l'EPROM aux deux images",
    "        korandel decode EPROM IMAGE1 IMAGE2    contrôle l'EPROM et en tire les deux images",
    "        korandel fit SOURCE IMAGE [OPTIONS]    ajuste une image quelconque en 400 × 288, huit couleurs",
    "        korandel build --fit [OPTIONS] SOURCE1 SOURCE2 EPROM",
    "                                               fait l'EPROM de deux images quelconques, ajustées",
    "        OPTIONS de fit : [--crop | --stretch] [--dither diffusion|ordered|none] [--square-pixels]",
    "        korandel pattern MIRE IMAGE            écrit la mire MIRE en BMP 24 bits",
    "        korandel pattern card IMAGE --text TEXTE",
    "                                               la mire complète, TEXTE dans son cartouche",
    "        korandel pattern --list                la liste des mires",
    "        korandel show EPROM [--picture 1|2] [--safe-areas] [VUE.png]",
    "                                               l'EPROM comme un téléviseur la montre",
    "        korandel --help | -h                   cette aide",
    "        korandel --version                     la version",
    "état de sortie : 0 fait, 1 différences ou anomalies, 2 problème",
};

// Whether two paths name one file: the same file when both exist, else the same place, a dangling link taken
// for the file it would make.
bool same_file(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  int loop = 0;
  const std::string first_end = write_target(first, loop), second_end = write_target(second, loop);
  // A path for which write_target returns an empty string is compared as given.
  const std::string& a = first_end.empty() ? first : first_end;
  const std::string& b = second_end.empty() ? second : second_end;
  std::error_code error;
  // When both files exist, equivalent compares the files themselves, so two spellings of one path,
  // or two hard links, match.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  // Made absolute first: "o.bmp" and "./o.bmp" are one place even when the file is not there yet.
  return fs::weakly_canonical(fs::absolute(a, error), error) == fs::weakly_canonical(fs::absolute(b, error), error);
}

// Reads an EPROM image of exactly IMAGE_BYTES bytes; false with `reason` (code page 850).
bool read_image_file(const std::string& path, ImageBytes& image, std::string& reason) {
  // Sets the reason and returns false, so each size refusal is a single return statement.
  auto wrong_size = [&reason](const std::string& size) {
    reason = size + cp850(" octets, 524288 attendus");
    return false;
  };
  // A file of another length is refused before any of it is read.
  struct stat status {};
  // Only a regular file's size is trusted. A pipe or device such as /dev/stdin is read, and its
  // length is checked afterwards.
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size != IMAGE_BYTES) {
    return wrong_size(std::to_string(status.st_size));
  }
  if (!read_whole_file(path, IMAGE_BYTES, image, reason)) return false;
  // When more than IMAGE_BYTES bytes come back, the reason does not give a number, only that there
  // were more than expected.
  if (image.size() > static_cast<size_t>(IMAGE_BYTES)) return wrong_size(cp850("plus de 524288"));
  if (image.size() < static_cast<size_t>(IMAGE_BYTES)) return wrong_size(std::to_string(image.size()));
  return true;
}

}  // namespace

// Readable text, then code page 850 bytes, then the locale's character set.
std::string say(std::string_view readable) { return to_locale_text(cp850(readable)); }

std::string shown(std::string_view name) {
  static const char* const DIGITS = "0123456789ABCDEF";
  const bool utf8 = locale_is_utf8();
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // C1 controls: U+0080 to U+009F in UTF-8, the bytes 0x80 to 0x9F in a single-byte character set.
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (utf8 && byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // The pre-increment consumes the second byte of the pair, so the loop does not look at it
      // again.
      const auto code = static_cast<unsigned char>(name[++i]);
      text += std::string("\\u00") + DIGITS[code >> 4] + DIGITS[code & 0xF];
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
      text += std::string("\\x") + DIGITS[byte >> 4] + DIGITS[byte & 0xF];
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

// Only the reason is converted; the path is already in the locale's character set and is just
// escaped.
std::string about(const std::string& path, const std::string& reason) {
  return shown(path) + to_locale_text(" : " + reason);
}

void write_usage(std::ostream& stream) {
  for (const char* line : USAGE_LINES) stream << say(line) << '\n';
}

int usage_error(std::ostream& error, const std::string& problem) {
  // Returning COMMAND_TROUBLE lets each caller write `return usage_error(...)`.
  error << say("korandel : ") << problem << '\n' << say("Essayez « korandel --help ».") << '\n';
  return COMMAND_TROUBLE;
}

bool is_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }

bool parse_command_arguments(std::span<const std::string> arguments, std::span<const OptionRule> rules,
                             size_t first_file, CommandArguments& parsed, int& status, std::ostream& output,
                             std::ostream& error) {
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An argument shorter than two characters ("" or "-") is always an operand, even before "--".
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Help wins wherever it appears before "--": the usage is written, the status is success, and
    // parsing stops.
    if (is_help(argument)) {
      write_usage(output);
      status = COMMAND_DONE;
      return false;
    }
    // The name is everything before the first '='; without an '=' it is the whole argument.
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : rules) {
      if (candidate.name == name) rule = &candidate;
    }
    // An option that takes no value but is given with "=", such as "--list=1", is refused as
    // unknown.
    if (rule == nullptr || (rule->value_wanted.empty() && equals != std::string::npos)) {
      status = usage_error(error, say("option inconnue « ") + shown(argument) + say(" »"));
      return false;
    }
    // The duplicate check uses the bare name, so "--text a" followed by "--text=b" is also
    // refused.
    if (parsed.given(name)) {
      status = usage_error(error, say("option donnée deux fois « ") + shown(name) + say(" »"));
      return false;
    }
    std::string value;
    if (!rule->value_wanted.empty()) {
      if (equals == std::string::npos && i + 1 == arguments.size()) {
        status = usage_error(error, say(rule->value_wanted));
        return false;
      }
      // A separate value is taken even when it starts with "-": ["--text", "-x"] gives the value
      // "-x" and skips past it.
      value = equals != std::string::npos ? argument.substr(equals + 1) : arguments[++i];
    }
    parsed.options.emplace(name, value);
  }
  // Operands before first_file are not file names and are not checked; for pattern, the name may
  // be empty.
  for (size_t i = first_file; i < parsed.operands.size(); ++i) {
    const std::string& name = parsed.operands[i];
    if (name.empty()) {
      status = usage_error(error, say("« » : nom de fichier vide"));
      return false;
    }
    // A file name never stands for a standard stream: standard input is read as /dev/stdin, and no file is
    // written to standard output, which carries the reports.
    if (name == "-") {
      status = usage_error(error, say("« - » n'est pas un nom de fichier (l'entrée standard se lit par /dev/stdin)"));
      return false;
    }
  }
  return true;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
  // Flushing first leaves the whole buffer free; if the flush fails, eof makes the stream set its
  // error state.
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int DescriptorBuffer::sync() {
  const char* next = pbase();
  while (next < pptr()) {
    // A short write is not an error: the loop writes the rest from where the last write stopped.
    const ssize_t count = ::write(descriptor, next, static_cast<size_t>(pptr() - next));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // Only the first failure is kept. A write that returns 0 bytes is recorded as ENOSPC.
      if (error == 0) error = count < 0 ? errno : ENOSPC;
      // The buffer is reset even on failure, so the unwritten bytes are dropped and later output
      // does not repeat them.
      setp(buffer, buffer + sizeof buffer);
      return -1;
    }
    next += count;
  }
  setp(buffer, buffer + sizeof buffer);
  return 0;
}

int stream_error(std::ostream& stream) {
  // A stream with any other buffer, such as a string stream, reports 0.
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  return buffer != nullptr ? buffer->error : 0;
}

bool load(const std::string& path, Picture& picture, std::ostream& error) {
  std::string reason;
  if (read_picture_file(path, picture, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

bool load_image(const std::string& path, ImageBytes& image, std::ostream& error) {
  std::string reason;
  if (read_image_file(path, image, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

// The others are checked in order, and only the first match is reported.
bool distinct(const std::string& written, std::initializer_list<const std::string*> others, std::ostream& error) {
  for (const std::string* other : others) {
    if (same_file(written, *other)) {
      error << shown(written) << say(" : même fichier que ") << shown(*other) << '\n';
      return false;
    }
  }
  return true;
}

void write_report(std::ostream& output, const std::string& name, const std::vector<std::string>& lines) {
  // The name is written with no separator or newline, so the first line continues it.
  output << shown(name);
  for (const std::string& line : lines) output << to_locale_text(line) << '\n';
}

void write_anomalies(std::ostream& output, const std::string& image_path, const ImageComparison& comparison) {
  write_report(output, image_path, anomaly_report(comparison));
}
