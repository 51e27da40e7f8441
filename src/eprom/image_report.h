// What verify and decode say about an image, as code page 850 text: the checksums an EPROM programmer shows,
// and one line for each byte where an image differs from the one expected. The command line and the page
// print the same lines, each after the name of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "eprom/image.h"

/// Differences or anomalies listed one per line before the rest are only counted.
constexpr size_t LISTED_DIFFERENCES = 100;

/// `value` in upper-case hexadecimal, `digits` digits at least.
std::string hex(uint32_t value, int digits);

/// The CRC-32 of `bytes`: that of zip and PNG (reflected polynomial 0xEDB88320, all ones in and out).
uint32_t crc32_of(std::span<const uint8_t> bytes);

/// The checksums an EPROM programmer shows for an image: the 32-bit sum of its bytes, that sum's low 16 bits,
/// and the CRC-32.
std::string checksums_of(ConstImageSpan image);

/// One line of a difference: "adresse 10A64, ligne 20, octet 100 : attendu EA, lu E2 ; 1er bloc, ...".
std::string difference_line(const ByteDifference& difference);

/// A noun in the singular and the plural, written readably (UTF-8).
struct Noun {
  std::string one, many;
};

/// What verify and decode count.
extern const Noun DIFFERENT_BYTES;
extern const Noun ANOMALIES;

/// A count and its noun: `one` for 1, `many` for any other count.
std::string plural(int32_t count, const std::string& one, const std::string& many);

/// The listed differences, one a line, then the rest, past the listed ones, counted on one line as `rest_of`.
std::vector<std::string> difference_lines(const ImageComparison& comparison, const Noun& rest_of);

/// verify's report of a read-back `found` compared with the image expected: its first line to follow the file's
/// name (" : 524288 octets identiques ; somme ..." or " : 2 octets différents sur 524288"), then the differences.
std::vector<std::string> verify_report(const ImageComparison& comparison, ConstImageSpan found);

/// The anomalies of an image: a summary line to follow its name, then the differences.
std::vector<std::string> anomaly_report(const ImageComparison& comparison);

/// decode's report: " : trame conforme" to follow the file's name, or the anomalies.
std::vector<std::string> decode_report(const ImageComparison& comparison);

/// Decodes `image` into its two pictures and compares it with the image they build: every byte that differs is
/// an anomaly.
ImageComparison find_anomalies(ConstImageSpan image, Picture& picture_1, Picture& picture_2);
