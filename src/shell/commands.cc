#include "shell/commands.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "console/cp850.h"
#include "console/locale_text.h"
#include "eprom/address_map.h"
#include "eprom/image.h"
#include "eprom/picture_byte.h"
#include "files/atomic_file.h"
#include "pictures/picture_files.h"
#include "pictures/test_patterns.h"
#include "shell/command_support.h"
#include "shell/version.h"

namespace {

std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

const char* const COLOUR_NAMES[] = {"rouge", "vert", "bleu"};

// What a differing byte is: its kind, and for a picture byte the block, the pixel and each bit that differs.
std::string what_the_byte_is(const ByteRole& role, uint8_t differing_bits) {
  switch (role.kind) {
    case ByteKind::sync: return "synchro";
    case ByteKind::blank: return "noir";
    case ByteKind::fill: return "remplissage";
    case ByteKind::picture: break;
  }
  std::string text = (role.block == 1 ? "1er bloc" : "2e bloc") + std::string(", colonne ") +
                     std::to_string(role.column + 1) + cp850(", rangée ") + std::to_string(role.row + 1) + " :";
  std::string separator = " ";
  if ((differing_bits & PICTURE_KIND_BITS) != 0) {
    text += separator + "bits de type";
    separator = ", ";
  }
  for (size_t k = 0; k < PICTURE_BYTE_BITS.size(); ++k) {
    if ((differing_bits >> (5 - k) & 1) == 0) continue;
    const ColourBit bit = PICTURE_BYTE_BITS[k];
    text += separator + "image " + std::to_string(bit.picture) + " " + COLOUR_NAMES[bit.colour];
    separator = ", ";
  }
  return text;
}

// Where a frame offset is: its line and byte in the line, or for the filler past the frame's last line, its
// byte counted from the frame's end.
std::string place_of(int32_t frame_offset, const ByteRole& role) {
  if (frame_offset >= FRAME_BYTES) return cp850("après la trame, octet ") + std::to_string(frame_offset - FRAME_BYTES);
  return "ligne " + std::to_string(role.line) + ", octet " + std::to_string(role.byte_in_line);
}

// One line of a difference: "adresse 10A64, ligne 20, octet 100 : attendu EA, lu E2 ; 1er bloc, ...".
std::string difference_line(const ByteDifference& difference) {
  const int32_t frame_offset = source_address(difference.eprom_offset);
  const ByteRole role = role_of_frame_byte(frame_offset);
  return "adresse " + hex(static_cast<uint32_t>(difference.eprom_offset), 5) + ", " + place_of(frame_offset, role) +
         " : attendu " + hex(difference.expected, 2) + ", lu " + hex(difference.found, 2) + " ; " +
         what_the_byte_is(role, static_cast<uint8_t>(difference.expected ^ difference.found));
}

// The checksums an EPROM programmer shows for the image: the 32-bit sum of its bytes, that sum's low 16 bits,
// and the CRC-32 (that of zip and PNG).
std::string checksums_of(const ImageBytes& image) {
  uint32_t sum = 0;
  for (const uint8_t byte : image) sum += byte;
  const uLong start = ::crc32(0, nullptr, 0);
  const auto crc = static_cast<uint32_t>(::crc32(start, image.data(), static_cast<uInt>(image.size())));
  return "somme : 0x" + hex(sum, 8) + " (16 bits : 0x" + hex(sum & 0xFFFF, 4) + "), CRC-32 : 0x" + hex(crc, 8);
}

std::string plural(int32_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

/// A noun in the singular and the plural.
struct Noun {
  std::string one, many;
};

const Noun DIFFERENT_BYTES = {"octet différent", "octets différents"};
const Noun ANOMALIES = {"anomalie", "anomalies"};

// The list of differences after its summary line; the rest, past the listed ones, counted on one line.
void write_differences(std::ostream& output, const ImageComparison& comparison, const Noun& rest_of) {
  for (const ByteDifference& difference : comparison.first_differences) {
    output << to_locale_text(difference_line(difference)) << '\n';
  }
  const auto listed = static_cast<int32_t>(comparison.first_differences.size());
  if (comparison.different_bytes > listed) {
    output << say("et " + plural(comparison.different_bytes - listed, "autre " + rest_of.one, "autres " + rest_of.many))
           << '\n';
  }
}

int build(const std::string& picture_1_path, const std::string& picture_2_path, const std::string& image_path,
          std::ostream& output, std::ostream& error) {
  Picture picture_1, picture_2;
  if (!distinct(image_path, {&picture_1_path, &picture_2_path}, error) || !load(picture_1_path, picture_1, error) ||
      !load(picture_2_path, picture_2, error)) {
    return COMMAND_TROUBLE;
  }
  const ImageBytes image = build_image(picture_1, picture_2);
  std::string reason;
  if (!write_file_atomically(image_path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                             reason)) {
    error << about(image_path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  output << image_path << say(" : " + checksums_of(image)) << '\n';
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
  const ImageComparison comparison =
      compare_images(ConstImageSpan(expected), ConstImageSpan(found), LISTED_DIFFERENCES);
  if (comparison.different_bytes == 0) {
    output << image_path << say(" : 524288 octets identiques ; " + checksums_of(found)) << '\n';
    return COMMAND_DONE;
  }
  output << image_path
         << say(" : " + plural(comparison.different_bytes, DIFFERENT_BYTES.one, DIFFERENT_BYTES.many) + " sur 524288")
         << '\n';
  write_differences(output, comparison, DIFFERENT_BYTES);
  return COMMAND_DIFFERENT;
}

int decode(const std::string& image_path, const std::string& picture_1_path, const std::string& picture_2_path,
           std::ostream& output, std::ostream& error) {
  ImageBytes image;
  if (!distinct(picture_1_path, {&image_path, &picture_2_path}, error) ||
      !distinct(picture_2_path, {&image_path}, error) || !load_image(image_path, image, error)) {
    return COMMAND_TROUBLE;
  }
  Picture picture_1, picture_2;
  decode_image(ConstImageSpan(image), picture_1, picture_2);
  // The pictures build the image the frame should be; every byte where it is not is an anomaly.
  const ImageBytes expected = build_image(picture_1, picture_2);
  const ImageComparison comparison = compare_images(ConstImageSpan(expected), ConstImageSpan(image), LISTED_DIFFERENCES);
  const std::string bytes_1 = picture_bmp_bytes(picture_1), bytes_2 = picture_bmp_bytes(picture_2);
  const std::array<FileContent, 2> files = {{{picture_1_path, bytes_1}, {picture_2_path, bytes_2}}};
  size_t failed = 0;
  std::string reason;
  if (!write_files_atomically(files, failed, reason)) {
    error << about(files[failed].path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  if (comparison.different_bytes == 0) {
    output << image_path << say(" : trame conforme") << '\n';
    return COMMAND_DONE;
  }
  output << image_path
         << say(" : " + plural(comparison.different_bytes, ANOMALIES.one, ANOMALIES.many) + " sur 524288 octets") << '\n';
  write_differences(output, comparison, ANOMALIES);
  return COMMAND_DIFFERENT;
}

// Each pattern's name, padded to the longest, then its description.
int list_patterns(std::ostream& output) {
  size_t width = 0;
  for (const TestPattern& pattern : test_patterns()) width = std::max(width, pattern.name.size());
  for (const TestPattern& pattern : test_patterns()) {
    output << pattern.name << std::string(width + 2 - pattern.name.size(), ' ') << to_locale_text(pattern.description)
           << '\n';
  }
  return COMMAND_DONE;
}

int write_pattern(const std::string& name, const std::string& picture_path, std::ostream& error) {
  Picture picture;
  if (!make_test_pattern(name, picture)) {
    error << say("korandel : mire inconnue « ") << name << say(" » (voir korandel pattern --list)") << '\n';
    return COMMAND_TROUBLE;
  }
  std::string reason;
  if (!write_file_atomically(picture_path, picture_bmp_bytes(picture), reason)) {
    error << about(picture_path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  return COMMAND_DONE;
}

int pattern(bool list, const std::vector<std::string>& operands, std::ostream& output, std::ostream& error) {
  if (list) {
    if (operands.empty()) return list_patterns(output);
    return usage_error(error, say("pattern --list ne prend pas d'argument"));
  }
  if (operands.size() != 2) {
    return usage_error(error, say("pattern : une mire et un fichier attendus, ") + std::to_string(operands.size()) +
                                  say(operands.size() > 1 ? " arguments donnés" : " argument donné"));
  }
  return write_pattern(operands[0], operands[1], error);
}

}  // namespace

namespace {

// The command itself, its reports not yet known to have reached `output`.
int run(std::vector<std::string> arguments, std::ostream& output, std::ostream& error) {
  // A leading "--" ends the options before the command as it would after it.
  if (arguments.at(0) == "--") arguments.erase(arguments.begin());
  if (arguments.empty()) return usage_error(error, say("commande manquante"));
  const std::string& command = arguments.at(0);
  if (is_help(command) && arguments.size() == 1) {
    write_usage(output);
    return COMMAND_DONE;
  }
  if (command == "--version" && arguments.size() == 1) {
    output << "korandel " << KORANDEL_VERSION << '\n';
    return COMMAND_DONE;
  }
  if (command != "build" && command != "verify" && command != "decode" && command != "pattern") {
    if (is_help(command) || command == "--version") return usage_error(error, command + say(" ne prend pas d'argument"));
    if (command.size() > 1 && command[0] == '-') return usage_error(error, say("option inconnue « ") + command + say(" »"));
    return usage_error(error, say("commande inconnue « ") + command + say(" »"));
  }
  std::vector<std::string> files;
  bool options_ended = false, list = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && is_help(argument)) {
      write_usage(output);
      return COMMAND_DONE;
    } else if (!options_ended && command == "pattern" && argument == "--list") {
      list = true;
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      return usage_error(error, say("option inconnue « ") + argument + say(" »"));
    } else {
      files.push_back(argument);
    }
  }
  // A pattern's name is not a file's: an empty one is an unknown pattern.
  for (size_t i = command == "pattern" ? 1 : 0; i < files.size(); ++i) {
    if (files[i].empty()) return usage_error(error, say("« » : nom de fichier vide"));
  }
  if (command == "pattern") return pattern(list, files, output, error);
  if (files.size() != 3) {
    return usage_error(error, command + say(" : 3 fichiers attendus, ") + std::to_string(files.size()) +
                                  say(files.size() > 1 ? " donnés" : " donné"));
  }
  if (command == "build") return build(files[0], files[1], files[2], output, error);
  if (command == "verify") return verify(files[0], files[1], files[2], output, error);
  return decode(files[0], files[1], files[2], output, error);
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error) {
  const int status = run(arguments, output, error);
  // A report that did not reach its reader is a failure, as for cmp and diff.
  if (output.flush()) return status;
  const int problem = errno;
  error << say("korandel : sortie standard : écriture impossible") +
               (problem != 0 ? to_locale_text(" : " + host_error_text(problem)) : std::string())
        << '\n';
  return COMMAND_TROUBLE;
}
