/*
 * Turns image comparisons into code page 850 report lines and checksums. A difference's EPROM
 * offset goes through source_address to a frame offset, then role_of_frame_byte gives its kind,
 * line and pixel, which place_of and what_the_byte_is put into words. difference_lines lists the
 * first differences and counts the rest. The three reports add a summary line before them.
 * find_anomalies decodes an image and compares it with conforming_image's rebuild, so decode and
 * verify share the same line format.
 */
#include "eprom/image_report.h"

#include <array>
#include <cstdio>

#include "console/cp850.h"
#include "eprom/address_map.h"
#include "eprom/picture_byte.h"

namespace {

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
  // The differing bits are expected XOR found, so a set kind bit means the byte no longer reads as
  // a picture byte.
  if ((differing_bits & PICTURE_KIND_BITS) != 0) {
    text += separator + "bits de type";
    separator = ", ";
  }
  for (size_t k = 0; k < PICTURE_BYTE_BITS.size(); ++k) {
    // Entry k of PICTURE_BYTE_BITS is bit 5 - k: expected EA and found E2 differ by 0x08, bit 3,
    // so entry 2 names the colour.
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
  // Past the frame, lines no longer apply: frame offset FRAME_BYTES + 5 reads "après la trame,
  // octet 5".
  if (frame_offset >= FRAME_BYTES) return cp850("après la trame, octet ") + std::to_string(frame_offset - FRAME_BYTES);
  return "ligne " + std::to_string(role.line) + ", octet " + std::to_string(role.byte_in_line);
}

// The CRC-32 of every byte value, one step of eight bits.
constexpr auto CRC_TABLE = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Reflected CRC step: shift right, and XOR in the polynomial whenever the bit shifted out is
    // 1.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

}  // namespace

const Noun DIFFERENT_BYTES = {"octet différent", "octets différents"};
const Noun ANOMALIES = {"anomalie", "anomalies"};

std::string hex(uint32_t value, int digits) {
  char text[16];
  // The star takes `digits` as the minimum width, zero-padded; larger values print more digits,
  // and 16 chars hold any uint32_t.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

uint32_t crc32_of(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : bytes) crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string checksums_of(ConstImageSpan image) {
  uint32_t sum = 0;
  // At most 524288 × 255 = 133,693,440, so the 32-bit sum never wraps; the 16-bit figure is only
  // its low half.
  for (const uint8_t byte : image) sum += byte;
  return "somme : 0x" + hex(sum, 8) + " (16 bits : 0x" + hex(sum & 0xFFFF, 4) + "), CRC-32 : 0x" +
         hex(crc32_of(image), 8);
}

std::string difference_line(const ByteDifference& difference) {
  // Differences hold EPROM addresses; the role lookup needs the frame offset the map took that
  // byte from.
  const int32_t frame_offset = source_address(difference.eprom_offset);
  const ByteRole role = role_of_frame_byte(frame_offset);
  return "adresse " + hex(static_cast<uint32_t>(difference.eprom_offset), 5) + ", " + place_of(frame_offset, role) +
         " : attendu " + hex(difference.expected, 2) + ", lu " + hex(difference.found, 2) + " ; " +
         what_the_byte_is(role, static_cast<uint8_t>(difference.expected ^ difference.found));
}

std::string plural(int32_t count, const std::string& one, const std::string& many) {
  // Only exactly 1 is singular, so 0 takes the plural.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> difference_lines(const ImageComparison& comparison, const Noun& rest_of) {
  std::vector<std::string> lines;
  for (const ByteDifference& difference : comparison.first_differences) lines.push_back(difference_line(difference));
  const auto listed = static_cast<int32_t>(comparison.first_differences.size());
  // With 130 differences and 100 listed, this adds "et 30 autres …".
  if (comparison.different_bytes > listed) {
    lines.push_back(
        cp850("et " + plural(comparison.different_bytes - listed, "autre " + rest_of.one, "autres " + rest_of.many)));
  }
  return lines;
}

std::vector<std::string> verify_report(const ImageComparison& comparison, ConstImageSpan found) {
  if (comparison.different_bytes == 0) return {cp850(" : 524288 octets identiques ; ") + checksums_of(found)};
  std::vector<std::string> lines = {
      cp850(" : " + plural(comparison.different_bytes, DIFFERENT_BYTES.one, DIFFERENT_BYTES.many) + " sur 524288")};
  for (std::string& line : difference_lines(comparison, DIFFERENT_BYTES)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> anomaly_report(const ImageComparison& comparison) {
  std::vector<std::string> lines = {
      cp850(" : " + plural(comparison.different_bytes, ANOMALIES.one, ANOMALIES.many) + " sur 524288 octets")};
  for (std::string& line : difference_lines(comparison, ANOMALIES)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> decode_report(const ImageComparison& comparison) {
  // A conforming frame gets no checksums, unlike verify's identical result.
  if (comparison.different_bytes == 0) return {" : trame conforme"};
  return anomaly_report(comparison);
}

ImageComparison find_anomalies(ConstImageSpan image, Picture& picture_1, Picture& picture_2) {
  decode_image(image, picture_1, picture_2);
  // The pictures build the image the frame should be; every byte where it is not is an anomaly.
  const ImageBytes expected = conforming_image(image);
  return compare_images(ConstImageSpan(expected), image, LISTED_DIFFERENCES);
}
