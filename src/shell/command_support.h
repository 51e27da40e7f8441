// What every command of the command line shares: its texts on the standard streams, the usage, and reading and
// checking the files it is given.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "eprom/image.h"
#include "eprom/image_report.h"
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

/// `lines` (code page 850) in the locale's character set, one a line, the first after `name`.
void write_report(std::ostream& output, const std::string& name, const std::vector<std::string>& lines);

/// The anomalies of an image: a summary line naming it, then the differences.
void write_anomalies(std::ostream& output, const std::string& image_path, const ImageComparison& comparison);
