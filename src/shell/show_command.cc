/*
 * Runs the show command: parses its arguments, loads the EPROM image, compares its two pictures
 * for anomalies, tells on `output` what the television hides and where the pictures sit, then
 * writes the television view as a PNG file or shows it interactively. Output is flushed before the
 * anomalies go to `error`, and `error` before the view starts. The exit status comes from the view
 * first: trouble, an interruption or a hang-up is returned as is; otherwise anomalies give
 * COMMAND_DIFFERENT. The interactive view redraws from a frame unmapped once from the image, and
 * apply_show_key decides what each key changes.
 */
#include "shell/show_command.h"

#include <cmath>

#include "console/keyboard.h"
#include "console/program_end.h"
#include "files/atomic_file.h"
#include "pictures/png_file.h"
#include "shell/command_support.h"
#include "shell/commands.h"

namespace {

struct ShowArguments {
  std::vector<std::string> files;
  TvViewOptions options;
};

// The message of --picture is the one given when it lacks its value, as the usage test shows.
constexpr OptionRule SHOW_OPTIONS[] = {{"--picture", "show : --picture attend 1 ou 2"}, {"--safe-areas"}};

// Reads the options and the files; false with `status` after the usage (asked for, or after a usage error).
bool parse(const std::vector<std::string>& arguments, ShowArguments& parsed, std::ostream& output,
           std::ostream& error, int& status) {
  CommandArguments given;
  // On help or a usage error this call has already set `status`.
  if (!parse_command_arguments(arguments, SHOW_OPTIONS, 0, given, status, output, error)) return false;
  parsed.options.safe_areas = given.given("--safe-areas");
  if (const auto picture = given.options.find("--picture"); picture != given.options.end()) {
    // Only the exact strings "1" and "2" pass; "01" or "3" is a usage error.
    if (picture->second != "1" && picture->second != "2") {
      status = usage_error(error, say("show : --picture attend 1 ou 2"));
      return false;
    }
    parsed.options.picture = picture->second == "1" ? 1 : 2;
  }
  parsed.files = std::move(given.operands);
  // The first operand is the image, an optional second is the PNG to write; for three operands the
  // message ends "3 arguments donnés", for none "0 argument donné".
  if (parsed.files.empty() || parsed.files.size() > 2) {
    status = usage_error(error, say("show : une EPROM et au plus un fichier PNG attendus, ") +
                                    std::to_string(parsed.files.size()) +
                                    say(parsed.files.size() > 1 ? " arguments donnés" : " argument donné"));
    return false;
  }
  return true;
}

// A count and its noun, singular for 0 and 1 as French has it.
std::string count_of(int count, const std::string& one, const std::string& many) {
  // count_of(0, "rangée cachée", "rangées cachées") gives "0 rangée cachée"; a count of 2 gives "2
  // rangées cachées".
  return std::to_string(count) + " " + (count <= 1 ? one : many);
}

// What the television does not show of the pictures: the rows of each block, then the columns.
void write_hidden_parts(std::ostream& output) {
  const TvHiddenParts hidden = tv_hidden_parts();
  for (int block = 0; block < 2; ++block) {
    output << say((block == 0 ? "1er bloc : " : "2e bloc : ") +
                  count_of(hidden.hidden_rows[block], "rangée cachée", "rangées cachées") + " par le téléviseur")
           << '\n';
  }
  output << say(count_of(hidden.hidden_columns, "colonne", "colonnes") + " de l'image hors de la ligne visible")
         << '\n';
}

// Where a picture coordinate (pixel edges from 0) falls, in the pixels counted from 1 that verify names: between
// two of them, or in the middle or elsewhere in one.
std::string place_of(double coordinate, const std::string& one, const std::string& many) {
  // For 199.5: whole 199, part 0.5, giving "au milieu de la colonne 200". For 200.0: "entre les
  // colonnes 200 et 201". For 12.25: "dans la rangée 13, à 25 % de son bord". Only exact whole
  // numbers and halves take the first two branches.
  const double whole = std::floor(coordinate), part = coordinate - whole;
  const auto number = [](double value) { return std::to_string(static_cast<long long>(value)); };
  if (part == 0) return "entre les " + many + " " + number(whole) + " et " + number(whole + 1);
  if (part == 0.5) return "au milieu de la " + one + " " + number(whole + 1);
  return "dans la " + one + " " + number(whole + 1) + ", à " + std::to_string(std::lround(part * 100)) + " % de son bord";
}

// Where the pictures sit on the screen: their columns and each block's rows that it shows, counted from 1 as
// verify counts them, and the screen's centre, which is not the picture's.
void write_placement(std::ostream& output) {
  const TvRaster& raster = tv_raster();
  // Turns inclusive bounds counted from 0 into ones counted from 1: bounds 0 and 399 print as "1 à
  // 400".
  const auto range = [](int first, int last) { return std::to_string(first + 1) + " à " + std::to_string(last + 1); };
  output << say("image à l'écran : colonnes " + range(raster.first_column, raster.last_column) + ", rangées " +
                range(raster.first_row[0], raster.last_row[0]) + " (1er bloc) et " +
                range(raster.first_row[1], raster.last_row[1]) + " (2e bloc)")
         << '\n';
  output << say("centre de l'écran : " + place_of(raster.centre_column, "colonne", "colonnes") + ", " +
                place_of(raster.centre_row, "rangée", "rangées"))
         << '\n';
}

int write_view(ConstImageSpan image, const TvViewOptions& options, const std::string& path, std::ostream& error) {
  const std::vector<uint8_t> rgb = tv_view_of_image(image, options);
  std::string png, reason;
  // Encoding and writing share one error path: the path with the reason, and COMMAND_TROUBLE.
  if (!png_bytes(rgb, TV_VIEW_WIDTH, TV_VIEW_HEIGHT, png, reason) || !write_file_atomically(path, png, reason)) {
    error << about(path, reason) << '\n';
    return COMMAND_TROUBLE;
  }
  return COMMAND_DONE;
}

int show_view(ConstImageSpan image, TvViewOptions options, std::ostream& error) {
  // The image is unmapped into `frame` once; each redraw then only draws from it with the current
  // options.
  ImageBytes frame(IMAGE_BYTES);
  unmap_address_lines(image, ImageSpan(frame));
  std::vector<uint8_t> rgb(TV_VIEW_BYTES);
  ViewerHooks hooks;
  // Every call redraws into the same `rgb` buffer and returns it, so the hooks hold `frame`, `rgb`
  // and `options` by reference and are used only within this call.
  hooks.picture = [&]() -> const std::vector<uint8_t>& {
    draw_tv_view(ConstImageSpan(frame), options, std::span<uint8_t, TV_VIEW_BYTES>(rgb));
    return rgb;
  };
  // `options` is this function's copy, so keys change what is drawn here and nothing in the
  // caller.
  hooks.take_key = [&options](uint16_t key) { return apply_show_key(options, key); };
  ViewEnd end = view_in_window(TV_VIEW_WIDTH, TV_VIEW_HEIGHT, hooks);
  // The terminal is tried only when no window could be shown.
  if (end == ViewEnd::not_shown) end = view_on_terminal(TV_VIEW_WIDTH, TV_VIEW_HEIGHT, hooks);
  switch (end) {
    case ViewEnd::not_shown:
      error << say("korandel : ni fenêtre ni terminal pour montrer la vue (donnez un fichier PNG)") << '\n';
      return COMMAND_TROUBLE;
    // Interruption and hang-up give their own exit statuses, which show_command passes on
    // unchanged.
    case ViewEnd::interrupted: return BREAK_EXIT_STATUS;
    case ViewEnd::hung_up: return HANG_UP_EXIT_STATUS;
    case ViewEnd::ended: break;
  }
  return COMMAND_DONE;
}

}  // namespace

KeyEffect apply_show_key(TvViewOptions& options, uint16_t key) {
  switch (key) {
    case '1':
    case '2': {
      const int picture = key == '1' ? 1 : 2;
      // Choosing the picture already shown changes nothing, so no redraw is asked for.
      if (options.picture == picture) return KeyEffect::nothing;
      options.picture = picture;
      return KeyEffect::redraw;
    }
    case 's':
    case 'S': options.safe_areas = !options.safe_areas; return KeyEffect::redraw;
    case 'q':
    case 'Q':
    case KEY_ESCAPE: return KeyEffect::end;
    default: return KeyEffect::nothing;
  }
}

int show_command(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& error) {
  ShowArguments parsed;
  int status = COMMAND_DONE;
  if (!parse(arguments, parsed, output, error, status)) return status;
  const std::string& image_path = parsed.files[0];
  // With an output file, it has to differ from the image path before anything is loaded or
  // written.
  if (parsed.files.size() == 2 && !distinct(parsed.files[1], {&image_path}, error)) return COMMAND_TROUBLE;
  ImageBytes image;
  if (!load_image(image_path, image, error)) return COMMAND_TROUBLE;
  Picture picture_1, picture_2;
  // Only different_bytes is used here; the two pictures are filled by the comparison.
  const ImageComparison comparison = find_anomalies(ConstImageSpan(image), picture_1, picture_2);
  write_hidden_parts(output);
  write_placement(output);
  output.flush();
  if (comparison.different_bytes > 0) write_anomalies(error, image_path, comparison);
  error.flush();
  const int shown = parsed.files.size() == 2 ? write_view(ConstImageSpan(image), parsed.options, parsed.files[1], error)
                                             : show_view(ConstImageSpan(image), parsed.options, error);
  if (shown != COMMAND_DONE) return shown;  // trouble, or the view was interrupted
  // A view that ended normally on an image with anomalies gives COMMAND_DIFFERENT.
  return comparison.different_bytes > 0 ? COMMAND_DIFFERENT : COMMAND_DONE;
}
