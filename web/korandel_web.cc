// The page's entry points over the program's own computations: pixels and bytes come in from the page's script
// through one buffer, and pictures, images, views and texts go back. No files and no screen here; the texts the
// page shows are UTF-8.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp850.h"
#include "eprom/image.h"
#include "eprom/image_report.h"
#include "eprom/tv_view.h"
#include "pictures/fit.h"
#include "pictures/test_patterns.h"

namespace {

// What the page has made so far: its two pictures, the image they build, and a chip's read-back.
struct Page {
  Picture pictures[2];
  ImageBytes image = ImageBytes(IMAGE_BYTES);
  ImageBytes readback = ImageBytes(IMAGE_BYTES);
  // The bytes the script hands in (pixels or a file's content), and what goes back.
  std::vector<uint8_t> input;
  Picture carried;
  std::vector<uint8_t> view;
  std::string text;
};

Page& page() {
  static Page state;
  return state;
}

// `text` as a JSON string.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The fit's choices as a JSON array: each one's value, name and description.
template <typename Value, size_t count>
std::string choices_json(const FitChoice<Value> (&choices)[count]) {
  std::string json;
  for (const FitChoice<Value>& choice : choices) {
    json += (json.empty() ? "[" : ",") + std::string("{\"value\":") + std::to_string(static_cast<int>(choice.value)) +
            ",\"name\":" + json_string(choice.name) + ",\"description\":" + json_string(choice.description) + "}";
  }
  return json + "]";
}

// Hands a text back to the script, which reads it before its next call.
const char* hand_back(std::string text) {
  page().text = std::move(text);
  return page().text.c_str();
}

// Lines of code page 850 in UTF-8, the first after `name`.
std::string report_text(const std::string& name, const std::vector<std::string>& lines) {
  std::string text = name;
  for (const std::string& line : lines) text += cp850_to_utf8(line) + "\n";
  return text;
}

}  // namespace

extern "C" {

/// A buffer of `size` bytes for the script to fill with pixels or a file's content before its next call.
EMSCRIPTEN_KEEPALIVE uint8_t* korandel_input(int size) {
  page().input.assign(static_cast<size_t>(size), 0);
  return page().input.data();
}

/// What the page offers, as JSON: the patterns, the fit's shapes and dithers (from the tables the command line
/// reads), and the sizes that bound what it takes.
EMSCRIPTEN_KEEPALIVE const char* korandel_choices() {
  std::string json = "{\"patterns\":[";
  for (const TestPattern& pattern : test_patterns()) {
    json += (json.back() == '[' ? "" : ",") + std::string("{\"name\":") + json_string(pattern.name) +
            ",\"description\":" + json_string(cp850_to_utf8(pattern.description)) +
            ",\"takesCaption\":" + (pattern.takes_caption ? "true" : "false") + "}";
  }
  json += "],\"shapes\":" + choices_json(FIT_SHAPES) + ",\"dithers\":" + choices_json(DITHER_NAMES);
  json += ",\"pictureWidth\":" + std::to_string(PICTURE_WIDTH) + ",\"pictureHeight\":" +
          std::to_string(PICTURE_HEIGHT) + ",\"imageBytes\":" + std::to_string(IMAGE_BYTES) +
          ",\"largestSourcePixels\":" + std::to_string(LARGEST_SOURCE_PIXELS) + ",\"longestSourceFile\":" +
          std::to_string(LONGEST_SOURCE_FILE) + ",\"viewWidth\":" + std::to_string(TV_VIEW_WIDTH) +
          ",\"viewHeight\":" + std::to_string(TV_VIEW_HEIGHT) + "}";
  return hand_back(json);
}

/// Takes the input's `width` x `height` pixels (red, green, blue, alpha) as picture `slot` (0 or 1): a picture of
/// 400 x 288 as build takes it (its alpha ignored), any other fitted as fit fits it with the shape, dither and
/// pixel shape given by their values. Returns "" or the reason it is refused.
EMSCRIPTEN_KEEPALIVE const char* korandel_take_pixels(int slot, int width, int height, int shape, int dither,
                                                      int square_pixels) {
  Page& state = page();
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (width < 1 || height < 1) return hand_back("image vide");
  if (pixels > LARGEST_SOURCE_PIXELS) {
    return hand_back(std::to_string(width) + " × " + std::to_string(height) + " pixels : plus de " +
                     std::to_string(LARGEST_SOURCE_PIXELS / 1'000'000) + " millions de pixels");
  }
  if (state.input.size() < static_cast<size_t>(pixels) * 4) return hand_back("image incomplète");
  Picture& picture = state.pictures[slot != 0];
  if (width == PICTURE_WIDTH && height == PICTURE_HEIGHT) {
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      picture.pixels[i] = {state.input[i * 4], state.input[i * 4 + 1], state.input[i * 4 + 2]};
    }
    return hand_back("");
  }
  SourcePixels source;  // sRGB, as a picture without a profile is taken
  source.pixels = state.input.data();
  source.width = width;
  source.height = height;
  source.row_bytes = static_cast<size_t>(width) * 4;
  source.has_alpha = true;
  const FitOptions options{static_cast<FitShape>(shape), static_cast<Dither>(dither), square_pixels != 0};
  picture = fit_picture(source, options);
  return hand_back("");
}

/// Draws the pattern called `name` as picture `slot`, with `caption` (UTF-8) when one is given; returns "" or the
/// reason it is refused.
EMSCRIPTEN_KEEPALIVE const char* korandel_take_pattern(int slot, const char* name, const char* caption) {
  std::optional<std::string> text;
  for (std::string_view rest = caption; !rest.empty();) {
    char32_t code_point = 0;
    rest.remove_prefix(decode_utf8(rest, code_point));
    const int byte = unicode_to_cp850(code_point);
    if (byte < 0) return hand_back("légende : un caractère que la page de code 850 n'a pas");
    text = text.value_or("") + static_cast<char>(byte);
  }
  switch (draw_test_pattern(name, text, page().pictures[slot != 0])) {
    case PatternRefusal::none: return hand_back("");
    case PatternRefusal::unknown_name: return hand_back(std::string("mire inconnue « ") + name + " »");
    case PatternRefusal::caption_not_taken: return hand_back(std::string("la mire « ") + name + " » n'a pas de légende");
    case PatternRefusal::caption_too_long:
      return hand_back("légende : " + std::to_string(text->size()) + " caractères, la mire en montre au plus " +
                       std::to_string(caption_capacity()));
    case PatternRefusal::caption_not_drawable: return hand_back("légende : un caractère de commande");
  }
  return hand_back("");
}

/// Makes picture `slot` black, for a slot whose file was refused.
EMSCRIPTEN_KEEPALIVE void korandel_clear_picture(int slot) { page().pictures[slot != 0] = Picture(); }

/// Builds the image of the two pictures; returns its IMAGE_BYTES bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* korandel_build() {
  Page& state = page();
  state.image = build_image(state.pictures[0], state.pictures[1]);
  return state.image.data();
}

/// The checksums of the image built last, as build prints them after the file's name.
EMSCRIPTEN_KEEPALIVE const char* korandel_checksums() {
  return hand_back(" : " + checksums_of(ConstImageSpan(page().image)));
}

/// Picture `slot` as the image built last carries it, in the eight colours, its bottom row black: 400 x 288
/// pixels of red, green and blue.
EMSCRIPTEN_KEEPALIVE const uint8_t* korandel_carried_picture(int slot) {
  Page& state = page();
  Picture other;
  if (slot == 0) decode_image(ConstImageSpan(state.image), state.carried, other);
  else decode_image(ConstImageSpan(state.image), other, state.carried);
  return reinterpret_cast<const uint8_t*>(state.carried.pixels.data());
}

/// Takes the input's `size` bytes as a chip's read-back; returns "" or the reason it is refused, as verify
/// gives it.
EMSCRIPTEN_KEEPALIVE const char* korandel_take_readback(int size) {
  Page& state = page();
  if (size != IMAGE_BYTES || state.input.size() != static_cast<size_t>(IMAGE_BYTES)) {
    return hand_back(std::to_string(size) + " octets, 524288 attendus");
  }
  state.readback.assign(state.input.begin(), state.input.begin() + IMAGE_BYTES);
  return hand_back("");
}

/// verify's report of the read-back, called `name`, against the image of the two pictures.
EMSCRIPTEN_KEEPALIVE const char* korandel_verify(const char* name) {
  Page& state = page();
  state.image = build_image(state.pictures[0], state.pictures[1]);
  const ImageComparison comparison =
      compare_images(ConstImageSpan(state.image), ConstImageSpan(state.readback), LISTED_DIFFERENCES);
  return hand_back(report_text(name, verify_report(comparison, ConstImageSpan(state.readback))));
}

/// decode's report of the read-back called `name`: whether its frame conforms, or its anomalies.
EMSCRIPTEN_KEEPALIVE const char* korandel_decode(const char* name) {
  Picture picture_1, picture_2;
  const ImageComparison comparison = find_anomalies(ConstImageSpan(page().readback), picture_1, picture_2);
  return hand_back(report_text(name, decode_report(comparison)));
}

/// The television's view of the image built last (`of_readback` 0) or of the read-back (1), as show draws it:
/// TV_VIEW_WIDTH x TV_VIEW_HEIGHT pixels of red, green and blue.
EMSCRIPTEN_KEEPALIVE const uint8_t* korandel_tv_view(int of_readback, int picture, int safe_areas) {
  Page& state = page();
  const ImageBytes& image = of_readback != 0 ? state.readback : state.image;
  state.view = tv_view_of_image(ConstImageSpan(image), {picture == 2 ? 2 : 1, safe_areas != 0});
  return state.view.data();
}

}  // extern "C"
