// What every command of the command line shares: its texts on the standard streams, the usage, and reading and
// checking the files it is given.
#pragma once

#include <initializer_list>
#include <map>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "eprom/image.h"
#include "eprom/image_report.h"
#include "eprom/picture.h"

/// A text of the program (written readably here) in the locale's character set, for the standard streams.
std::string say(std::string_view readable);

/// A name or an argument as a message shows it (it is already in the locale's charset): its control characters
/// escaped visibly ("\n", "\x1B"), so that the message stays on its line and cannot drive the terminal.
std::string shown(std::string_view name);

/// A problem with a file: its name as given (already in the locale's charset), then `reason` (code page 850).
std::string about(const std::string& path, const std::string& reason);

/// Writes the usage, one line a command.
void write_usage(std::ostream& stream);

/// Writes `problem` (already in the locale's charset) on one line of `error`, then where the usage is told;
/// returns COMMAND_TROUBLE.
int usage_error(std::ostream& error, const std::string& problem);

/// Whether `argument` asks for the usage.
bool is_help(const std::string& argument);

/// An option that a command takes: its name, and for an option with a value the whole message (readable) that
/// says what the value must be.
struct OptionRule {
  std::string_view name;
  std::string_view value_wanted = {};
};

/// A command line taken apart: the options given, with their values ("" for an option without one), and the
/// operands in order.
struct CommandArguments {
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> operands;
  bool given(std::string_view name) const { return options.find(name) != options.end(); }
};

/// Takes a command's arguments (after its name) apart by the one rule of every command: "--" ends the options,
/// and an argument after it or that does not start with "-" (or is "-") is an operand; -h or --help writes the
/// usage; a value is given as "--NAME VALUE" or "--NAME=VALUE". An unknown option, an option given twice, a missing
/// value, and among the operands from `first_file` on (the file names) an empty one or "-" are usage errors.
/// False with `status` set (COMMAND_DONE after the usage).
bool parse_command_arguments(std::span<const std::string> arguments, std::span<const OptionRule> rules,
                             size_t first_file, CommandArguments& parsed, int& status, std::ostream& output,
                             std::ostream& error);

/// A stream buffer that writes to a file descriptor and keeps the error number of the first write that failed,
/// so that a report that did not reach its reader can say why.
struct DescriptorBuffer final : std::streambuf {
  explicit DescriptorBuffer(int descriptor_) : descriptor(descriptor_) { setp(buffer, buffer + sizeof buffer); }
  ~DescriptorBuffer() override { sync(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  int descriptor;
  int error = 0;  // an errno value, 0 while every write went through

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  char buffer[4096];
};

/// The error number kept by `stream`'s DescriptorBuffer, or 0 when it has none.
int stream_error(std::ostream& stream);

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
