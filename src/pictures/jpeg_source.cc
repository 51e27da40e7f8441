#include "pictures/jpeg_source.h"

// The library's header needs FILE and size_t declared before it; its error codes come after it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "console/cp850.h"
#include "pictures/colour_profile.h"
#include "pictures/orientation.h"

namespace {

// The decoder's errors and warnings both end the decoding: they jump back to the step that called it. Every
// step that calls the decoder holds nothing that needs destroying, so the jump leaves nothing behind.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
};

[[noreturn]] void jump_back(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }

void on_message(j_common_ptr info, int level) {
  if (level < 0) jump_back(info);  // a warning: data cut short or corrupt
}

// The file, read as the decoder asks, a buffer at a time.
struct JpegInput {
  jpeg_source_mgr manager{};
  const ReadAt* read = nullptr;
  size_t position = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t{1} << 16);
};

JpegInput& input_of(j_decompress_ptr info) { return *reinterpret_cast<JpegInput*>(info->src); }

void start_input(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr info) {
  JpegInput& input = input_of(info);
  size_t count = (*input.read)(input.buffer.data(), input.buffer.size(), input.position);
  if (count == 0) {
    // The file ends before the picture does: the decoder's own warning, which ends the decoding.
    WARNMS(info, JWRN_JPEG_EOF);
    input.buffer[0] = 0xFF;
    input.buffer[1] = JPEG_EOI;
    count = 2;
  }
  input.position += count;
  input.manager.next_input_byte = input.buffer.data();
  input.manager.bytes_in_buffer = count;
  return TRUE;
}

void skip_input(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  JpegInput& input = input_of(info);
  const auto skipped = static_cast<size_t>(count);
  if (skipped <= input.manager.bytes_in_buffer) {
    input.manager.next_input_byte += skipped;
    input.manager.bytes_in_buffer -= skipped;
  } else {
    input.position += skipped - input.manager.bytes_in_buffer;
    input.manager.bytes_in_buffer = 0;
  }
}

void end_input(j_decompress_ptr) {}

// One decoding: the decoder's state, its input and the profile it found.
struct JpegDecoding {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  JpegInput input;
  bool created = false;
  JOCTET* profile = nullptr;  // the ICC profile, allocated by the decoder
  unsigned profile_length = 0;

  JpegDecoding() = default;
  JpegDecoding(const JpegDecoding&) = delete;
  JpegDecoding& operator=(const JpegDecoding&) = delete;
  ~JpegDecoding() {
    std::free(profile);
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Reads the headers, the EXIF and ICC segments kept; false when the decoder gave up.
bool read_header(JpegDecoding& decoding) {
  jpeg_decompress_struct& info = decoding.info;
  info.err = jpeg_std_error(&decoding.errors.manager);
  decoding.errors.manager.error_exit = jump_back;
  decoding.errors.manager.emit_message = on_message;
  if (setjmp(decoding.errors.back) != 0) return false;
  jpeg_create_decompress(&info);
  decoding.created = true;
  decoding.input.manager.init_source = start_input;
  decoding.input.manager.fill_input_buffer = fill_input;
  decoding.input.manager.skip_input_data = skip_input;
  decoding.input.manager.resync_to_restart = jpeg_resync_to_restart;
  decoding.input.manager.term_source = end_input;
  info.src = &decoding.input.manager;
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  jpeg_read_icc_profile(&info, &decoding.profile, &decoding.profile_length);
  return true;
}

// Starts decoding at 1 / `scale` of the picture's size, as RGB or, for CMYK and YCCK pictures, CMYK.
bool start(JpegDecoding& decoding, unsigned scale, bool cmyk) {
  if (setjmp(decoding.errors.back) != 0) return false;
  decoding.info.scale_num = 1;
  decoding.info.scale_denom = scale;
  decoding.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  return jpeg_start_decompress(&decoding.info) != 0;
}

// Decodes every row into `pixels`, RGB, rows `row_bytes` apart; a CMYK row goes through `cmyk_row` and
// `to_srgb` first.
bool decode_rows(JpegDecoding& decoding, uint8_t* pixels, size_t row_bytes, uint8_t* cmyk_row,
                 const CmykToSrgb* to_srgb) {
  if (setjmp(decoding.errors.back) != 0) return false;
  jpeg_decompress_struct& info = decoding.info;
  while (info.output_scanline < info.output_height) {
    uint8_t* target = pixels + static_cast<size_t>(info.output_scanline) * row_bytes;
    JSAMPROW row = to_srgb != nullptr ? cmyk_row : target;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (to_srgb != nullptr) (*to_srgb)(cmyk_row, static_cast<int>(info.output_width), target);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The orientation that the picture's first EXIF segment gives.
int orientation_of(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    const int orientation = jpeg_exif_orientation({marker->data, marker->data_length});
    if (orientation != 1) return orientation;
  }
  return 1;
}

// The largest reduction the decoder can make (1/8, 1/4 or 1/2) within `reduction`.
unsigned decoder_scale(double reduction) {
  for (unsigned scale : {8u, 4u, 2u}) {
    if (scale <= reduction) return scale;
  }
  return 1;
}

}  // namespace

bool starts_as_jpeg(const uint8_t* start, size_t size) {
  return size >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

bool make_from_jpeg(const ReadAt& read, size_t, const SourceWork& work, Picture& picture, std::string& reason) {
  const std::string unreadable = cp850("n'est pas une image lisible (JPEG tronqué ou abîmé)");
  JpegDecoding decoding;
  decoding.input.read = &read;
  if (!read_header(decoding)) {
    reason = unreadable;
    return false;
  }
  const jpeg_decompress_struct& info = decoding.info;
  if (!source_size_accepted(info.image_width, info.image_height, reason)) return false;
  const int orientation = orientation_of(info);
  const bool turned = orientation_turns(orientation);
  const auto width = static_cast<int>(info.image_width), height = static_cast<int>(info.image_height);
  const double reduction = work.reduction ? work.reduction(turned ? height : width, turned ? width : height) : 1;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  if (!start(decoding, decoder_scale(reduction), cmyk)) {
    reason = unreadable;
    return false;
  }
  const auto out_width = static_cast<int>(info.output_width), out_height = static_cast<int>(info.output_height);
  const size_t row_bytes = static_cast<size_t>(out_width) * 3;
  // Zeroed pages straight from the system, or a refusal when the memory limit leaves none.
  std::unique_ptr<uint8_t, void (*)(void*)> pixels(static_cast<uint8_t*>(std::calloc(row_bytes * out_height, 1)),
                                                   std::free);
  if (pixels == nullptr) {
    reason = cp850("n'est pas une image lisible (mémoire insuffisante)");
    return false;
  }
  std::vector<uint8_t> cmyk_row(cmyk ? static_cast<size_t>(out_width) * 4 : 0);
  const std::span<const uint8_t> profile(decoding.profile, decoding.profile_length);
  const CmykToSrgb to_srgb = cmyk ? cmyk_to_srgb(info.saw_Adobe_marker != 0, profile) : nullptr;
  if (!decode_rows(decoding, pixels.get(), row_bytes, cmyk_row.data(), cmyk ? &to_srgb : nullptr)) {
    reason = unreadable;
    return false;
  }
  SourcePixels source{pixels.get(), out_width, out_height, row_bytes, false, nullptr, nullptr};
  std::vector<uint8_t> upright;
  if (orientation != 1) {
    orient_pixels(pixels.get(), out_width, out_height, row_bytes, 3, orientation, upright);
    pixels.reset();
    source = {upright.data(), turned ? out_height : out_width, turned ? out_width : out_height,
              static_cast<size_t>(turned ? out_height : out_width) * 3, false, nullptr, nullptr};
  }
  if (!cmyk) source.light_of = profile_light(profile, 3);
  picture = work.make(source);
  return true;
}
