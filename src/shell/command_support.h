// What every command of the command line shares: its texts on the standard streams, the usage, and reading and
// checking the files it is given.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "eprom/image.h"
#include "eprom/picture.h"

/// A text of the program (written readably here) in the locale's character set, for the standard streams.
std::string say(std::string_view readable);

/// A problem with a file: its name as given (already in the locale's charset), then `reason` (code page 850).
std::string about(const std::string& path, const std::string& reason);

/// Writes the usage, one line a command.
void write_usage(std::ostream& stream);

/// Writes `problem` (already in the locale's charset) on one line of `error`, then where the usage is told;
/// returns COMMAND_TROUBLE.
int usage_error(std::ostream& error, const std::string& problem);

/// Whether `argument` asks for the usage.
bool is_help(const std::string& argument);

/// Reads a 400 x 288 picture of any format; false with one line naming the file on `error`.
bool load(const std::string& path, Picture& picture, std::ostream& error);

/// Reads an EPROM image of exactly IMAGE_BYTES bytes; false with one line naming the file on `error`.
bool load_image(const std::string& path, ImageBytes& image, std::ostream& error);

/// Refuses `written` when it names the same file as one of `others`, with one line on `error`.
bool distinct(const std::string& written, std::initializer_list<const std::string*> others, std::ostream& error);

/// One line of a difference: "adresse 10A64, ligne 20, octet 100 : attendu EA, lu E2 ; 1er bloc, ..." (code
/// page 850).
std::string difference_line(const ByteDifference& difference);

/// A noun in the singular and the plural (code page 850 once said).
struct Noun {
  std::string one, many;
};

/// What verify and decode count.
extern const Noun DIFFERENT_BYTES;
extern const Noun ANOMALIES;

/// `value` in upper-case hexadecimal, `digits` digits at least.
std::string hex(uint32_t value, int digits);

/// The checksums an EPROM programmer shows for an image: the 32-bit sum of its bytes, that sum's low 16 bits,
/// and the CRC-32 (that of zip and PNG).
std::string checksums_of(const ImageBytes& image);

/// The listed differences, one a line, then the rest, past the listed ones, counted on one line as `rest_of`.
void write_differences(std::ostream& output, const ImageComparison& comparison, const Noun& rest_of);

/// A count and its noun: `one` for 1, `many` for any other count.
std::string plural(int32_t count, const std::string& one, const std::string& many);

/// The anomalies of an image: a summary line naming it, then the differences.
void write_anomalies(std::ostream& output, const std::string& image_path, const ImageComparison& comparison);

/// Decodes `image` into its two pictures and compares it with the image they build: every byte that differs is
/// an anomaly.
ImageComparison find_anomalies(ConstImageSpan image, Picture& picture_1, Picture& picture_2);
