/*
 * Runs the command-line form of the program. run checks the first argument for "--", help,
 * version, fit and show; it then splits the arguments of build, verify, decode and pattern with
 * the shared parser and calls the helper for that command. Each helper returns COMMAND_DONE,
 * COMMAND_DIFFERENT or COMMAND_TROUBLE after writing its report or its one-line problem.
 * run_command runs the command and then flushes standard output; a failed flush turns any result
 * into COMMAND_TROUBLE.
 */
#include "shell/commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "eprom/image.h"
#include "files/atomic_file.h"
#include "pictures/picture_files.h"
#include "pictures/test_patterns.h"
#include "shell/command_support.h"
#include "shell/fit_command.h"
#include "shell/show_command.h"
#include "shell/version.h"

namespace {

int build(const std::string& picture_1_path, const std::string& picture_2_path, const std::string& image_path,
          std::ostream& output, std::ostream& error) {
  Picture picture_1, picture_2;
  // The output must differ from both pictures before either is read. The || chain stops at the
  // first failure, so only one problem line is written.
  if (!distinct(image_path, {&picture_1_path, &picture_2_path}, error) || !load(picture_1_path, picture_1, error) ||
      !load(picture_2_path, picture_2, error)) {
    return COMMAND_TROUBLE;
  }
  const ImageBytes image = build_image(picture_1, picture_2);
  std::string reason;
  // The image is written whole or not at all; on failure the reason names the output path.
  if (!write_file_atomically(image_path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                             reason)) {
    error << about(image_path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  // On success, one line gives the image's path and its checksums.
  output << shown(image_path) << say(" : ") << checksums_of(ConstImageSpan(image)) << '\n';
  return COMMAND_DONE;
}

int verify(const std::string& picture_1_path, const std::string& picture_2_path, const std::string& image_path,
           std::ostream& output, std::ostream& error) {
  Picture picture_1, picture_2;
  ImageBytes found;
  if (!distinct(image_path, {&picture_1_path, &picture_2_path}, error) || !load(picture_1_path, picture_1, error) ||
      !load(picture_2_path, picture_2, error) || !load_image(image_path, found, error)) {
    return COMMAND_TROUBLE;
  }
  const ImageBytes expected = build_image(picture_1, picture_2);
  // LISTED_DIFFERENCES is passed on to compare_images. The exit status depends only on
  // different_bytes.
  const ImageComparison comparison =
      compare_images(ConstImageSpan(expected), ConstImageSpan(found), LISTED_DIFFERENCES);
  write_report(output, image_path, verify_report(comparison, ConstImageSpan(found)));
  return comparison.different_bytes == 0 ? COMMAND_DONE : COMMAND_DIFFERENT;
}

int decode(const std::string& image_path, const std::string& picture_1_path, const std::string& picture_2_path,
           std::ostream& output, std::ostream& error) {
  ImageBytes image;
  // The first call keeps picture 1 apart from both the image and picture 2; the second call only
  // needs to check picture 2 against the image.
  if (!distinct(picture_1_path, {&image_path, &picture_2_path}, error) ||
      !distinct(picture_2_path, {&image_path}, error) || !load_image(image_path, image, error)) {
    return COMMAND_TROUBLE;
  }
  Picture picture_1, picture_2;
  // The anomaly comparison also fills both pictures, which are written even when anomalies are
  // found.
  const ImageComparison comparison = find_anomalies(ConstImageSpan(image), picture_1, picture_2);
  const std::string bytes_1 = picture_bmp_bytes(picture_1), bytes_2 = picture_bmp_bytes(picture_2);
  const std::array<FileContent, 2> files = {{{picture_1_path, bytes_1}, {picture_2_path, bytes_2}}};
  size_t failed = 0;
  std::string reason;
  // Both pictures are written in one call; `failed` indexes the file the reason is about.
  if (!write_files_atomically(files, failed, reason)) {
    error << about(files[failed].path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  // The report comes after both files are written, and the status tells whether any anomaly was
  // found.
  write_report(output, image_path, decode_report(comparison));
  return comparison.different_bytes == 0 ? COMMAND_DONE : COMMAND_DIFFERENT;
}

// Each pattern's name, padded to the longest, then its description.
int list_patterns(std::ostream& output) {
  // For names "bars" (4) and "crosshatch" (10) the width is 10, so "bars" gets 8 blanks and
  // "crosshatch" 2 before their descriptions.
  size_t width = 0;
  for (const TestPattern& pattern : test_patterns()) width = std::max(width, pattern.name.size());
  for (const TestPattern& pattern : test_patterns()) {
    output << pattern.name << std::string(width + 2 - pattern.name.size(), ' ') << to_locale_text(pattern.description)
           << '\n';
  }
  return COMMAND_DONE;
}

// The caption typed in the locale's character set, in code page 850; false with the problem told.
bool caption_in_cp850(const std::string& typed, std::string& caption, std::ostream& error) {
  caption.clear();
  for (std::string_view rest = typed; !rest.empty();) {
    char32_t code_point = 0;
    const size_t length = decode_locale(rest, code_point);
    // A length of 0 means the bytes could not be decoded; the replacement character is refused
    // too, as is a code point with no byte in code page 850.
    const int byte = length == 0 || code_point == U'\uFFFD' ? -1 : unicode_to_cp850(code_point);
    if (byte < 0) {
      // When nothing could be decoded, the whole rest of the text is shown in the message.
      const std::string character(rest.substr(0, length == 0 ? rest.size() : length));
      usage_error(error, say("--text : « ") + shown(character) + say(" » n'est pas un caractère de la page de codes 850"));
      return false;
    }
    caption += static_cast<char>(byte);
    rest.remove_prefix(length);
  }
  return true;
}

int write_pattern(const std::string& name, const std::string& picture_path, const std::optional<std::string>& text,
                  std::ostream& error) {
  // The pattern's name is looked at before the text, which only a pattern with a caption reads.
  const auto& list = test_patterns();
  const auto found = std::find_if(list.begin(), list.end(), [&name](const TestPattern& p) { return p.name == name; });
  std::optional<std::string> caption;
  // Conversion happens only for a known pattern that takes a caption; emplace creates the empty
  // caption that the conversion fills.
  if (text && found != list.end() && found->takes_caption && !caption_in_cp850(*text, caption.emplace(), error)) {
    return COMMAND_TROUBLE;
  }
  // Otherwise the text is passed unconverted, so that draw_test_pattern can report an unknown name
  // or a caption the pattern does not take.
  if (text && !caption) caption = *text;
  Picture picture;
  switch (draw_test_pattern(name, caption, picture)) {
    case PatternRefusal::none: break;
    case PatternRefusal::unknown_name:
      return usage_error(error, say("mire inconnue « ") + shown(name) + say(" » (voir korandel pattern --list)"));
    case PatternRefusal::caption_not_taken:
      return usage_error(error, say("la mire « ") + shown(name) + say(" » ne prend pas --text"));
    case PatternRefusal::caption_too_long:
      // This caption was converted to code page 850, one byte per character, so its size counts
      // characters.
      return usage_error(error, say("--text : ") + std::to_string(caption->size()) + say(" caractères, la mire « ") +
                                    shown(name) + say(" » en montre au plus ") + std::to_string(caption_capacity()));
    case PatternRefusal::caption_not_drawable:
      return usage_error(error, say("--text : un caractère de commande (tabulation, saut de ligne...) ne se dessine pas"));
  }
  std::string reason;
  if (!write_file_atomically(picture_path, picture_bmp_bytes(picture), reason)) {
    error << about(picture_path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  return COMMAND_DONE;
}

int pattern(bool list, const std::vector<std::string>& operands, const std::optional<std::string>& text,
            std::ostream& output, std::ostream& error) {
  if (list) {
    // --list stands alone: any operand or --text with it is a usage error.
    if (operands.empty() && !text) return list_patterns(output);
    return usage_error(error, say("pattern --list ne prend pas d'argument"));
  }
  if (operands.size() != 2) {
    return usage_error(error, say("pattern : une mire et un fichier attendus, ") + std::to_string(operands.size()) +
                                  say(operands.size() > 1 ? " arguments donnés" : " argument donné"));
  }
  return write_pattern(operands[0], operands[1], text, error);
}

}  // namespace

namespace {

// The command itself, its reports not yet known to have reached `output`.
int run(std::vector<std::string> arguments, std::ostream& output, std::ostream& error) {
  // A leading "--" ends the options before the command as it would after it.
  if (arguments.at(0) == "--") arguments.erase(arguments.begin());
  // Reached when the only argument was "--".
  if (arguments.empty()) return usage_error(error, say("commande manquante"));
  const std::string& command = arguments.at(0);
  // Help and version are accepted only on their own; with more arguments, the check further down
  // refuses them.
  if (is_help(command) && arguments.size() == 1) {
    write_usage(output);
    return COMMAND_DONE;
  }
  if (command == "--version" && arguments.size() == 1) {
    output << "korandel " << KORANDEL_VERSION << '\n';
    return COMMAND_DONE;
  }
  // is_fit_command is asked before the command names are compared, so a line it claims never
  // reaches the parsing below.
  if (is_fit_command(arguments)) return run_fit_command(arguments, output, error);
  if (command == "show") return show_command({arguments.begin() + 1, arguments.end()}, output, error);
  if (command != "build" && command != "verify" && command != "decode" && command != "pattern") {
    if (is_help(command) || command == "--version") return usage_error(error, command + say(" ne prend pas d'argument"));
    // A single "-" is not an option here and is reported as an unknown command.
    if (command.size() > 1 && command[0] == '-') {
      return usage_error(error, say("option inconnue « ") + shown(command) + say(" »"));
    }
    return usage_error(error, say("commande inconnue « ") + shown(command) + say(" »"));
  }
  // build, verify and decode get no rules at all, so any option given to them is unknown.
  static constexpr OptionRule PATTERN_OPTIONS[] = {{"--list"}, {"--text", "--text attend un texte"}};
  const bool is_pattern = command == "pattern";
  CommandArguments parsed;
  int status = COMMAND_TROUBLE;
  // A pattern's name is not a file's: an empty one is an unknown pattern.
  const std::span<const OptionRule> rules = is_pattern ? PATTERN_OPTIONS : std::span<const OptionRule>();
  // Only pattern's first operand is exempt from the file-name checks.
  if (!parse_command_arguments(std::span(arguments).subspan(1), rules, is_pattern ? 1 : 0, parsed, status, output,
                               error)) {
    return status;
  }
  const bool list = parsed.given("--list");
  std::optional<std::string> text;
  if (parsed.given("--text")) text = parsed.options.find("--text")->second;
  const std::vector<std::string>& files = parsed.operands;
  if (command == "pattern") return pattern(list, files, text, output, error);
  // For example, two files give "build : 3 fichiers attendus, 2 donnés".
  if (files.size() != 3) {
    return usage_error(error, command + say(" : 3 fichiers attendus, ") + std::to_string(files.size()) +
                                  say(files.size() > 1 ? " donnés" : " donné"));
  }
  if (command == "build") return build(files[0], files[1], files[2], output, error);
  if (command == "verify") return verify(files[0], files[1], files[2], output, error);
  // Only decode is left at this point.
  return decode(files[0], files[1], files[2], output, error);
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error) {
  const int status = run(arguments, output, error);
  // A report that did not reach its reader is a failure, as for cmp and diff.
  if (output.flush()) return status;
  const int problem = stream_error(output);
  // The errno text is added only when the output's DescriptorBuffer kept one.
  error << say("korandel : sortie standard : écriture impossible") +
               (problem != 0 ? to_locale_text(" : " + host_error_text(problem)) : std::string())
        << '\n';
  return COMMAND_TROUBLE;
}
