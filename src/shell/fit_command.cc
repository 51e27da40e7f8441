#include "shell/fit_command.h"

#include <iterator>
#include <string_view>

#include "eprom/image.h"
#include "files/atomic_file.h"
#include "pictures/fit.h"
#include "pictures/picture_files.h"
#include "pictures/png_file.h"
#include "shell/command_support.h"
#include "shell/commands.h"

namespace {

// What the command line asks for: the fitting, the files, and whether the whole build follows.
struct FitRequest {
  FitOptions options;
  bool build = false;
  std::vector<std::string> files;
};

// The value of the choice called `name` among `choices`; false when none is.
template <typename Value, size_t count>
bool named(const FitChoice<Value> (&choices)[count], std::string_view name, Value& value) {
  for (const FitChoice<Value>& choice : choices) {
    if (choice.name.empty() || choice.name != name) continue;
    value = choice.value;
    return true;
  }
  return false;
}

// The ways of dithering as a usage error lists them: "diffusion, sierra, ... ou none".
std::string dither_list() {
  std::string list;
  const size_t count = std::size(DITHER_NAMES);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " ou " : ", ";
    list += DITHER_NAMES[i].name;
  }
  return list;
}

// The options of fit and build --fit; --fit, first, belongs to build alone.
std::span<const OptionRule> fit_options() {
  static const std::string dither_wanted = "--dither attend " + dither_list();
  static const OptionRule rules[] = {
      {"--fit"}, {"--crop"}, {"--stretch"}, {"--square-pixels"}, {"--dither", dither_wanted},
  };
  return rules;
}

// Reads the options and files after the command's name into `request`; false with a usage error's status in
// `status`, or with COMMAND_DONE after the usage was asked for.
bool parse_fit_request(const std::vector<std::string>& arguments, FitRequest& request, int& status,
                       std::ostream& output, std::ostream& error) {
  request.build = arguments[0] == "build";
  CommandArguments parsed;
  // --fit belongs to build alone.
  const std::span<const OptionRule> rules = request.build ? fit_options() : fit_options().subspan(1);
  if (!parse_command_arguments(std::span(arguments).subspan(1), rules, 0, parsed, status, output, error)) return false;
  if (parsed.given("--crop") && parsed.given("--stretch")) {
    status = usage_error(error, say("--crop et --stretch s'excluent"));
    return false;
  }
  for (const FitChoice<FitShape>& shape : FIT_SHAPES) {
    if (!shape.name.empty() && parsed.given(shape.name)) request.options.shape = shape.value;
  }
  request.options.square_pixels = parsed.given("--square-pixels");
  if (const auto dither = parsed.options.find("--dither");
      dither != parsed.options.end() && !named(DITHER_NAMES, dither->second, request.options.dither)) {
    status = usage_error(error,
                         say("tramage inconnu « ") + shown(dither->second) + say(" » (") + dither_list() + ")");
    return false;
  }
  request.files = std::move(parsed.operands);
  const size_t wanted = request.build ? 3 : 2;
  if (request.files.size() != wanted) {
    status = usage_error(error, arguments[0] + say(" : ") + std::to_string(wanted) + say(" fichiers attendus, ") +
                                    std::to_string(request.files.size()) +
                                    say(request.files.size() > 1 ? " donnés" : " donné"));
    return false;
  }
  return true;
}

// Reads a source of any size and format and fits it; false with one line naming the file on `error`.
bool load_fitted(const std::string& path, const FitOptions& options, Picture& picture, std::ostream& error) {
  std::string reason;
  const SourceWork fit{[&options](const SourcePixels& source) { return fit_picture(source, options); },
                       [&options](int width, int height) { return source_reduction(width, height, options); }};
  if (read_source_picture_file(path, fit, picture, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

// Writes `bytes` to `path` atomically; false with one line naming the file on `error`.
bool write_or_say(const std::string& path, std::string_view bytes, std::ostream& error) {
  std::string reason;
  if (write_file_atomically(path, bytes, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

// Whether a file name ends in ".png", in any letter case: fit then writes a PNG rather than a BMP.
bool names_png(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".png";
}

// The file of a fitted picture: a PNG when its name says so, a 24-bit BMP otherwise; false with one line naming
// the file on `error`.
bool picture_file_bytes(const std::string& path, const Picture& picture, std::string& bytes, std::ostream& error) {
  if (!names_png(path)) {
    bytes = picture_bmp_bytes(picture);
    return true;
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const Rgb& pixel : picture.pixels) rgb.insert(rgb.end(), {pixel.red, pixel.green, pixel.blue});
  std::string reason;
  if (png_bytes(rgb, PICTURE_WIDTH, PICTURE_HEIGHT, bytes, reason)) return true;
  error << about(path, reason) << '\n';
  return false;
}

int fit(const FitRequest& request, std::ostream& error) {
  const std::string& source_path = request.files[0];
  const std::string& picture_path = request.files[1];
  Picture picture;
  std::string bytes;
  if (!distinct(picture_path, {&source_path}, error) || !load_fitted(source_path, request.options, picture, error) ||
      !picture_file_bytes(picture_path, picture, bytes, error) || !write_or_say(picture_path, bytes, error)) {
    return COMMAND_TROUBLE;
  }
  return COMMAND_DONE;
}

// The build of `korandel build` from two fitted sources: the same bytes as fit, then build.
int build_fitted(const FitRequest& request, std::ostream& output, std::ostream& error) {
  const std::string& image_path = request.files[2];
  Picture picture_1, picture_2;
  if (!distinct(image_path, {&request.files[0], &request.files[1]}, error) ||
      !load_fitted(request.files[0], request.options, picture_1, error) ||
      !load_fitted(request.files[1], request.options, picture_2, error)) {
    return COMMAND_TROUBLE;
  }
  const ImageBytes image = build_image(picture_1, picture_2);
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  if (!write_or_say(image_path, bytes, error)) return COMMAND_TROUBLE;
  output << image_path << say(" : ") << checksums_of(ConstImageSpan(image)) << '\n';
  return COMMAND_DONE;
}

}  // namespace

bool is_fit_command(const std::vector<std::string>& arguments) {
  if (arguments.at(0) == "fit") return true;
  if (arguments[0] != "build") return false;
  for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
    if (arguments[i] == "--fit") return true;
  }
  return false;
}

int run_fit_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error) {
  FitRequest request;
  int status = COMMAND_TROUBLE;
  if (!parse_fit_request(arguments, request, status, output, error)) return status;
  return request.build ? build_fitted(request, output, error) : fit(request, error);
}
