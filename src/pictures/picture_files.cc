#include "pictures/picture_files.h"

#include <SDL_image.h>
#include <spng.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "console/cp850.h"
#include "files/atomic_file.h"
#include "pictures/colour_profile.h"
#include "pictures/jpeg_source.h"
#include "pictures/orientation.h"

namespace {

// Takes the pixels of a loaded surface (and frees it); any alpha is ignored.
bool picture_from_surface(SDL_Surface* loaded, Picture& picture, std::string& reason) {
  if (loaded == nullptr) {
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  if (loaded->w != PICTURE_WIDTH || loaded->h != PICTURE_HEIGHT) {
    reason = std::to_string(loaded->w) + cp850(" × ") + std::to_string(loaded->h) + cp850(" pixels, 400 × 288 attendus");
    SDL_FreeSurface(loaded);
    return false;
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  if (rgb == nullptr || SDL_LockSurface(rgb) != 0) {
    if (rgb != nullptr) SDL_FreeSurface(rgb);
    reason = cp850("n'est pas une image lisible");
    return false;
  }
  for (int row = 0; row < PICTURE_HEIGHT; ++row) {
    const auto* line = static_cast<const uint8_t*>(rgb->pixels) + static_cast<ptrdiff_t>(row) * rgb->pitch;
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      picture.at(column, row) = {line[3 * column], line[3 * column + 1], line[3 * column + 2]};
    }
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return true;
}

// The file name's extension, which tells SDL2_image the formats it cannot recognise by their content (TGA).
std::string extension_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// No picture file of 400 x 288 pixels in a format SDL2_image reads comes near this; longer files are not read.
constexpr size_t LONGEST_PICTURE_FILE = 16 << 20;

// Bytes for SDL2_image to read: a file in memory, or an open regular file read as the reader asks (so that a
// large source is never held whole beside its pixels). Some of its readers ignore a short read and would go on
// parsing stale bytes for ever, so a read past the end yields zeros as well as its short count: every format
// then fails.
struct PictureBytes {
  std::span<const uint8_t> bytes;
  int descriptor = -1;  // the open file, when not in memory
  size_t length = 0;
  size_t position = 0;
};

PictureBytes& bytes_of(SDL_RWops* context) { return *static_cast<PictureBytes*>(context->hidden.unknown.data1); }

Sint64 SDLCALL bytes_size(SDL_RWops* context) { return static_cast<Sint64>(bytes_of(context).length); }

Sint64 SDLCALL bytes_seek(SDL_RWops* context, Sint64 offset, int whence) {
  PictureBytes& source = bytes_of(context);
  const Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(source.position)
                                              : static_cast<Sint64>(source.length);
  const Sint64 target = base + offset;
  if (target < 0) return SDL_SetError("seek before start");
  source.position = static_cast<size_t>(std::min<Sint64>(target, static_cast<Sint64>(source.length)));
  return static_cast<Sint64>(source.position);
}

// Reads up to `size` bytes of the file at `offset`; the count read.
size_t read_at(int descriptor, uint8_t* area, size_t size, size_t offset) {
  size_t count = 0;
  while (count < size) {
    const ssize_t got = ::pread(descriptor, area + count, size - count, static_cast<off_t>(offset + count));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    count += static_cast<size_t>(got);
  }
  return count;
}

size_t SDLCALL bytes_read(SDL_RWops* context, void* area, size_t size, size_t count) {
  PictureBytes& source = bytes_of(context);
  // Some readers ask for nothing into no buffer at all.
  if (size == 0 || count == 0 || area == nullptr) return 0;
  const size_t wanted = size * count;
  const size_t available = source.length - source.position;
  size_t whole = std::min(count, available / size);
  auto* out = static_cast<uint8_t*>(area);
  if (source.descriptor < 0) {
    std::memcpy(out, source.bytes.data() + source.position, whole * size);
  } else {
    whole = read_at(source.descriptor, out, whole * size, source.position) / size;
  }
  std::memset(out + whole * size, 0, wanted - whole * size);
  source.position += whole * size;
  return whole;
}

size_t SDLCALL bytes_write(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SDLCALL bytes_close(SDL_RWops* context) {
  SDL_FreeRW(context);
  return 0;
}

// Loads a picture file's bytes as SDL2_image decodes them (null when it cannot); `extension` names the formats
// that SDL2_image cannot tell by content (TGA).
SDL_Surface* load_surface(PictureBytes source, const std::string& extension) {
  SDL_RWops* context = SDL_AllocRW();
  if (context == nullptr) return nullptr;
  context->type = SDL_RWOPS_UNKNOWN;
  context->size = bytes_size;
  context->seek = bytes_seek;
  context->read = bytes_read;
  context->write = bytes_write;
  context->close = bytes_close;
  context->hidden.unknown.data1 = &source;
  return IMG_LoadTyped_RW(context, 1, extension.c_str());
}

uint32_t big_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
  return value;
}

uint32_t little_endian(std::span<const uint8_t> bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i > 0; --i) value = value << 8 | bytes[at + i - 1];
  return value;
}

// The size a JPEG declares in its first start-of-frame segment; false when none is found.
bool jpeg_size(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
  size_t at = 2;
  while (at + 9 <= bytes.size() && bytes[at] == 0xFF) {
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) {
      height = big_endian(bytes, at + 5, 2);
      width = big_endian(bytes, at + 7, 2);
      return true;
    }
    at += 2 + big_endian(bytes, at + 2, 2);
  }
  return false;
}

// The width and height that a picture file's header declares, read without decoding any pixel (PNG, BMP, JPEG
// and QOI); false for another format or a header too short to tell.
bool declared_size(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
  auto starts_with = [&bytes](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  };
  if (starts_with("\x89PNG\r\n\x1a\n") && bytes.size() >= 24) {
    width = big_endian(bytes, 16, 4);
    height = big_endian(bytes, 20, 4);
    return true;
  }
  if (starts_with("qoif") && bytes.size() >= 12) {
    width = big_endian(bytes, 4, 4);
    height = big_endian(bytes, 8, 4);
    return true;
  }
  if (starts_with("BM") && bytes.size() >= 26) {
    if (little_endian(bytes, 14, 4) == 12) {  // the old OS/2 header: 16-bit sizes
      width = little_endian(bytes, 18, 2);
      height = little_endian(bytes, 20, 2);
      return true;
    }
    width = little_endian(bytes, 18, 4);
    const auto signed_height = static_cast<int32_t>(little_endian(bytes, 22, 4));  // negative: top-down rows
    height = signed_height < 0 ? 0u - static_cast<uint32_t>(signed_height) : static_cast<uint32_t>(signed_height);
    return true;
  }
  if (starts_with("\xFF\xD8")) return jpeg_size(bytes, width, height);
  return false;
}

// Refuses a file whose header declares another size than 400 x 288, before any pixel is decoded, so that a huge
// picture costs neither time nor memory; false with `reason`.
bool declared_size_fits(std::span<const uint8_t> bytes, std::string& reason) {
  uint32_t width = 0, height = 0;
  if (!declared_size(bytes, width, height)) return true;
  if (width == PICTURE_WIDTH && height == PICTURE_HEIGHT) return true;
  reason = std::to_string(width) + cp850(" × ") + std::to_string(height) + cp850(" pixels, 400 × 288 attendus");
  return false;
}

// Decodes a picture file's bytes into a 400 x 288 picture.
bool decode_picture(std::span<const uint8_t> bytes, const std::string& extension, Picture& picture,
                    std::string& reason) {
  if (!declared_size_fits(bytes, reason)) return false;
  return picture_from_surface(load_surface({bytes, -1, bytes.size()}, extension), picture, reason);
}

void put_u16(std::string& bytes, uint32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& bytes, uint32_t value) {
  put_u16(bytes, value & 0xFFFF);
  put_u16(bytes, value >> 16);
}

// How long a picture may take to decode before its reader is taken to be lost in it, and the address space the
// decoding may use: far more than any 400 x 288 picture needs.
constexpr int DECODE_DEADLINE_MILLISECONDS = 10000;
constexpr rlim_t DECODE_MEMORY_LIMIT = rlim_t{1} << 30;
// AddressSanitizer reserves terabytes of address space for its own bookkeeping, so a checked build cannot
// limit it; its allocator's own size limit (max_allocation_size_mb, set by the checked test run) stands in.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = false;
#else
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif
#else
constexpr bool ADDRESS_SPACE_CAN_BE_LIMITED = true;
#endif

bool write_all(int descriptor, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t count = ::write(descriptor, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// Reads `size` bytes unless the deadline passes or the writer goes first.
bool read_all(int descriptor, void* data, size_t size, std::chrono::steady_clock::time_point deadline) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{descriptor, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) return false;
    const ssize_t count = ::read(descriptor, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// The child's work: it writes the verdict byte 1 and what it sends after it (CHILD_SENT), or refuses with
// `reason` (CHILD_REFUSED), or could not write (CHILD_BROKEN).
enum ChildOutcome { CHILD_SENT, CHILD_REFUSED, CHILD_BROKEN };
using ChildWork = std::function<ChildOutcome(int channel, std::string& reason)>;
// The parent's side: reads what the child sends after its verdict byte 1, before the deadline.
using ParentWork = std::function<bool(int channel, std::chrono::steady_clock::time_point deadline)>;

// Runs `work` in a child process: SDL2_image's readers are not safe against every malformed file (a GIF can
// make one free memory it does not own), and a reader that crashes or never ends must cost the command no more
// than a refusal. The child sends a verdict byte, then its pixels (taken by `receive`) or the reason.
// `in_process` stands in when no child can be started.
bool run_apart(const ChildWork& work, const ParentWork& receive, const std::function<bool()>& in_process,
               std::string& reason) {
  int channel[2];
  if (::pipe(channel) != 0) return in_process();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return in_process();
  }
  if (child == 0) {
    ::close(channel[0]);
    // The readers' libraries print complaints of their own (libpng does); the refusal says in one line what is
    // wrong, so theirs stay out of the command's standard error.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
    // A file that declares a huge picture gets a refusal, not the machine's memory.
    if (ADDRESS_SPACE_CAN_BE_LIMITED) {
      const rlimit memory{DECODE_MEMORY_LIMIT, DECODE_MEMORY_LIMIT};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    std::string message;
    const ChildOutcome outcome = work(channel[1], message);
    if (outcome == CHILD_REFUSED) {
      const uint8_t verdict = 0;
      const uint32_t length = static_cast<uint32_t>(message.size());
      const bool sent = write_all(channel[1], &verdict, 1) && write_all(channel[1], &length, sizeof length) &&
                        write_all(channel[1], message.data(), message.size());
      ::_exit(sent ? 0 : 1);
    }
    ::_exit(outcome == CHILD_SENT ? 0 : 1);
  }
  ::close(channel[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DECODE_DEADLINE_MILLISECONDS);
  uint8_t verdict = 2;
  bool received = read_all(channel[0], &verdict, 1, deadline);
  std::string child_reason;
  if (received && verdict == 1) {
    received = receive(channel[0], deadline);
  } else if (received) {
    uint32_t length = 0;
    received = read_all(channel[0], &length, sizeof length, deadline) && length < 4096;
    child_reason.resize(received ? length : 0);
    received = received && read_all(channel[0], child_reason.data(), child_reason.size(), deadline);
  }
  ::close(channel[0]);
  if (!received) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!received) {
    reason = cp850("n'est pas une image lisible (le décodage a échoué)");
    return false;
  }
  if (verdict != 1) reason = child_reason;
  return verdict == 1;
}

// decode_picture in a child process.
bool decode_picture_apart(std::span<const uint8_t> bytes, const std::string& extension, Picture& picture,
                          std::string& reason) {
  if (!declared_size_fits(bytes, reason)) return false;
  const size_t pixel_bytes = picture.pixels.size() * sizeof(Rgb);
  return run_apart(
      [&](int channel, std::string& message) {
        if (!decode_picture(bytes, extension, picture, message)) return CHILD_REFUSED;
        const uint8_t verdict = 1;
        return write_all(channel, &verdict, 1) && write_all(channel, picture.pixels.data(), pixel_bytes) ? CHILD_SENT
                                                                                                         : CHILD_BROKEN;
      },
      [&](int channel, std::chrono::steady_clock::time_point deadline) {
        return read_all(channel, picture.pixels.data(), pixel_bytes, deadline);
      },
      [&] { return decode_picture(bytes, extension, picture, reason); }, reason);
}

// What `make` makes of a loaded surface (freed here). Its pixels are seen in place when they are RGB or RGBA
// bytes, so that a large source is held once; other surfaces are converted to RGBA first, a paletted or
// colour-keyed one's transparent colour becoming alpha.
bool make_from_surface(SDL_Surface* loaded, const SourceWork& make, Picture& picture, std::string& reason) {
  reason = cp850("n'est pas une image lisible");
  if (loaded == nullptr) return false;
  if (!source_size_accepted(loaded->w, loaded->h, reason)) {
    SDL_FreeSurface(loaded);
    return false;
  }
  SDL_Surface* surface = loaded;
  const Uint32 format = loaded->format->format;
  if ((format != SDL_PIXELFORMAT_RGB24 && format != SDL_PIXELFORMAT_RGBA32) || SDL_HasColorKey(loaded)) {
    surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
  }
  if (surface == nullptr || SDL_LockSurface(surface) != 0) {
    if (surface != nullptr) SDL_FreeSurface(surface);
    return false;
  }
  picture = make.make({static_cast<const uint8_t*>(surface->pixels), surface->w, surface->h,
                       static_cast<size_t>(surface->pitch), surface->format->format == SDL_PIXELFORMAT_RGBA32, nullptr,
                       nullptr});
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  return true;
}

// libspng's reader of a PNG source: the exact count asked for, from memory or the open file.
int read_png_bytes(spng_ctx*, void* user, void* area, size_t length) {
  PictureBytes& source = *static_cast<PictureBytes*>(user);
  if (length > source.length - source.position) return SPNG_IO_EOF;
  auto* out = static_cast<uint8_t*>(area);
  if (source.descriptor < 0) {
    std::memcpy(out, source.bytes.data() + source.position, length);
  } else if (read_at(source.descriptor, out, length, source.position) != length) {
    return SPNG_IO_ERROR;
  }
  source.position += length;
  return 0;
}

bool starts_as_png(const PictureBytes& source) {
  static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t start[8] = {};
  if (source.length < sizeof start) return false;
  if (source.descriptor < 0) {
    std::memcpy(start, source.bytes.data(), sizeof start);
  } else if (read_at(source.descriptor, start, sizeof start, 0) != sizeof start) {
    return false;
  }
  return std::memcmp(start, SIGNATURE, sizeof start) == 0;
}

// How far a PNG's rows are decoded, told by the thread that decodes them to the fitting that reads them.
struct RowsDecoded {
  std::mutex guard;
  std::condition_variable grown;
  int rows = 0;
  bool ended = false;   // all rows decoded, or the decoding failed
  bool failed = false;

  void tell(int decoded, bool end, bool failure) {
    {
      const std::lock_guard lock(guard);
      rows = decoded;
      ended = end;
      failed = failure;
    }
    grown.notify_all();
  }

  void wait_for(int end_row) {
    std::unique_lock lock(guard);
    grown.wait(lock, [&] { return rows >= end_row || ended; });
  }
};

// Decodes the rows of a progressive decoding into `pixels`, telling `decoded` as they come.
void decode_rows(spng_ctx* context, uint8_t* pixels, size_t row_bytes, int height, RowsDecoded& decoded) {
  // Telling every row would wake the fitting for nothing: a band takes some hundreds of rows of a large source.
  constexpr int ROWS_TOLD_AT_ONCE = 16;
  for (int row = 0; row < height; ++row) {
    const int status = spng_decode_row(context, pixels + static_cast<size_t>(row) * row_bytes, row_bytes);
    const bool last = row + 1 == height;
    if (status != 0 && !(status == SPNG_EOI && last)) {
      decoded.tell(row, true, true);
      return;
    }
    if (last || (row + 1) % ROWS_TOLD_AT_ONCE == 0) decoded.tell(row + 1, last, false);
  }
}

// What `make` makes of a PNG source decoded by libspng into the very pixels SDL2_image gives: 16-bit components
// keep their high byte, grey becomes equal red, green and blue, and a palette's transparent entries become alpha
// (the colour kept). A picture that is not interlaced is decoded row by row on a thread of its own while `make`
// already works on the rows above. False, with nothing made, for anything else: another format, a grey or RGB
// picture with a transparent colour (SDL2_image applies that key its own way), a size that is refused, or a file
// libspng will not read; SDL2_image then takes it and gives its own verdict.
bool make_from_png(PictureBytes source, const SourceWork& make, Picture& picture) {
  if (!starts_as_png(source)) return false;
  const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  if (context == nullptr || spng_set_png_stream(context.get(), read_png_bytes, &source) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0) {
    return false;
  }
  std::string unused;
  if (!source_size_accepted(header.width, header.height, unused)) return false;
  spng_trns transparency{};
  const bool keyed = spng_get_trns(context.get(), &transparency) == 0;
  if (keyed && header.color_type != SPNG_COLOR_TYPE_INDEXED) return false;
  const bool alpha = keyed || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  size_t size = 0;
  if (spng_decoded_image_size(context.get(), format, &size) != 0) return false;
  // Zeroed pages straight from the system: rows a failed decoding never reaches are read as black, not as
  // whatever the memory held.
  const std::unique_ptr<uint8_t, void (*)(void*)> pixels(static_cast<uint8_t*>(std::calloc(size, 1)), std::free);
  if (pixels == nullptr) return false;
  const auto width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  const size_t row_bytes = size / header.height;
  // Its orientation and colour profile, which come before the pixels.
  spng_exif exif{};
  const int orientation =
      spng_get_exif(context.get(), &exif) == 0
          ? exif_orientation({reinterpret_cast<const uint8_t*>(exif.data), exif.length})
          : 1;
  spng_iccp iccp{};
  const LightOf light =
      spng_get_iccp(context.get(), &iccp) == 0
          ? profile_light({reinterpret_cast<const uint8_t*>(iccp.profile), iccp.profile_len}, alpha ? 4 : 3)
          : nullptr;
  if (header.interlace_method != SPNG_INTERLACE_NONE || orientation != 1) {
    // Decoded whole first: an interlaced picture's rows come in several passes, and a turned one's upright rows
    // come from all of its rows.
    if (spng_decode_image(context.get(), pixels.get(), size, format, SPNG_DECODE_TRNS) != 0) return false;
    SourcePixels whole{pixels.get(), width, height, row_bytes, alpha, nullptr, light};
    std::vector<uint8_t> upright;
    if (orientation != 1) {
      orient_pixels(pixels.get(), width, height, row_bytes, alpha ? 4 : 3, orientation, upright);
      const bool turned = orientation_turns(orientation);
      whole.pixels = upright.data();
      whole.width = turned ? height : width;
      whole.height = turned ? width : height;
      whole.row_bytes = static_cast<size_t>(whole.width) * (alpha ? 4 : 3);
    }
    picture = make.make(whole);
    return true;
  }
  if (spng_decode_image(context.get(), nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
    return false;
  }
  RowsDecoded decoded;
  Picture made;
  {
    // Joined before the pixels go, even when `make` throws.
    const std::jthread decoder(decode_rows, context.get(), pixels.get(), row_bytes, height, std::ref(decoded));
    made = make.make(
        {pixels.get(), width, height, row_bytes, alpha, [&decoded](int end_row) { decoded.wait_for(end_row); }, light});
  }
  if (decoded.failed) return false;
  picture = made;
  return true;
}

// Reads up to `size` bytes of a source at `offset`; the count read.
size_t read_source_at(const PictureBytes& source, uint8_t* area, size_t size, size_t offset) {
  if (offset >= source.length) return 0;
  size = std::min(size, source.length - offset);
  if (source.descriptor >= 0) return read_at(source.descriptor, area, size, offset);
  std::memcpy(area, source.bytes.data() + offset, size);
  return size;
}

// The bytes of a source's start in which its header declares its size.
constexpr size_t HEADER_BYTES_READ = 64 << 10;

// What `make` makes of a source: a JPEG through libjpeg-turbo, a PNG through libspng when it can, anything else
// through SDL2_image; a size that its header declares is checked first, so that no huge picture is decoded.
bool make_from_source(const PictureBytes& source, const std::string& extension, const SourceWork& make,
                      Picture& picture, std::string& reason) {
  std::vector<uint8_t> start(std::min(source.length, HEADER_BYTES_READ));
  start.resize(read_source_at(source, start.data(), start.size(), 0));
  uint32_t width = 0, height = 0;
  if (declared_size(start, width, height) && !source_size_accepted(width, height, reason)) return false;
  if (starts_as_jpeg(start.data(), start.size())) {
    const ReadAt read = [&source](uint8_t* area, size_t size, size_t offset) {
      return read_source_at(source, area, size, offset);
    };
    return make_from_jpeg(read, source.length, make, picture, reason);
  }
  return make_from_png(source, make, picture) || make_from_surface(load_surface(source, extension), make, picture,
                                                                   reason);
}

// Decodes `source` and makes a picture of it in a child process: only the 400 x 288 result comes back.
bool make_from_source_apart(const PictureBytes& source, const std::string& extension, const SourceWork& make,
                            Picture& picture, std::string& reason) {
  const size_t pixel_bytes = picture.pixels.size() * sizeof(Rgb);
  return run_apart(
      [&](int channel, std::string& message) {
        if (!make_from_source(source, extension, make, picture, message)) return CHILD_REFUSED;
        const uint8_t verdict = 1;
        return write_all(channel, &verdict, 1) && write_all(channel, picture.pixels.data(), pixel_bytes) ? CHILD_SENT
                                                                                                         : CHILD_BROKEN;
      },
      [&](int channel, std::chrono::steady_clock::time_point deadline) {
        return read_all(channel, picture.pixels.data(), pixel_bytes, deadline);
      },
      [&] { return make_from_source(source, extension, make, picture, reason); }, reason);
}

}  // namespace

bool source_size_accepted(int64_t width, int64_t height, std::string& reason) {
  if (width <= 0 || height <= 0) {
    reason = cp850("image vide (") + std::to_string(width) + cp850(" × ") + std::to_string(height) + " pixels)";
    return false;
  }
  if (width * height > LARGEST_SOURCE_PIXELS) {
    reason = std::to_string(width) + cp850(" × ") + std::to_string(height) +
             cp850(" pixels, trop grande (64 millions de pixels au plus)");
    return false;
  }
  return true;
}

bool read_picture_file(const std::string& path, Picture& picture, std::string& reason) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, LONGEST_PICTURE_FILE, bytes, reason)) return false;
  if (bytes.size() > LONGEST_PICTURE_FILE) {
    reason = cp850("trop long pour une image de 400 × 288");
    return false;
  }
  return decode_picture_apart(bytes, extension_of(path), picture, reason);
}

bool picture_from_bytes(std::span<const uint8_t> bytes, Picture& picture, std::string& reason) {
  return decode_picture(bytes, "", picture, reason);
}

bool picture_from_bytes_apart(std::span<const uint8_t> bytes, Picture& picture, std::string& reason) {
  return decode_picture_apart(bytes, "", picture, reason);
}

std::string picture_bmp_bytes(const Picture& picture) {
  constexpr uint32_t HEADER_BYTES = 14 + 40;
  std::string bytes;
  bytes.reserve(HEADER_BYTES + PICTURE_BYTES);
  bytes += "BM";
  put_u32(bytes, HEADER_BYTES + PICTURE_BYTES);
  put_u32(bytes, 0);
  put_u32(bytes, HEADER_BYTES);
  put_u32(bytes, 40);
  put_u32(bytes, PICTURE_WIDTH);
  put_u32(bytes, PICTURE_HEIGHT);  // positive: the bottom row comes first
  put_u16(bytes, 1);
  put_u16(bytes, 24);
  put_u32(bytes, 0);  // no compression
  put_u32(bytes, PICTURE_BYTES);
  put_u32(bytes, 2835);  // 72 dots per inch
  put_u32(bytes, 2835);
  put_u32(bytes, 0);
  put_u32(bytes, 0);
  // A row of 1,200 bytes needs no padding.
  for (int row = PICTURE_HEIGHT - 1; row >= 0; --row) {
    for (int column = 0; column < PICTURE_WIDTH; ++column) {
      const Rgb& pixel = picture.at(column, row);
      bytes += static_cast<char>(pixel.blue);
      bytes += static_cast<char>(pixel.green);
      bytes += static_cast<char>(pixel.red);
    }
  }
  return bytes;
}

bool read_source_picture_file(const std::string& path, const SourceWork& make, Picture& picture,
                              std::string& reason) {
  // A regular file is read by the child as the reader asks; anything else (a pipe) is read whole first. Opened
  // without waiting for a writer, so that a FIFO is refused rather than hanging the command.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (descriptor >= 0) ::close(descriptor);
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, LONGEST_SOURCE_FILE, bytes, reason)) return false;
    if (bytes.size() > LONGEST_SOURCE_FILE) {
      reason = cp850("trop long pour une image (256 Mio au plus)");
      return false;
    }
    return make_from_source_apart({bytes, -1, bytes.size()}, extension_of(path), make, picture, reason);
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  bool made = false;
  if (static_cast<uint64_t>(status.st_size) > LONGEST_SOURCE_FILE) {
    reason = cp850("trop long pour une image (256 Mio au plus)");
  } else {
    made = make_from_source_apart({{}, descriptor, static_cast<size_t>(status.st_size)}, extension_of(path), make,
                                  picture, reason);
  }
  ::close(descriptor);
  return made;
}

bool source_png_from_bytes(std::span<const uint8_t> bytes, const SourceWork& make, Picture& picture) {
  return make_from_png({bytes, -1, bytes.size()}, make, picture);
}

bool source_picture_from_bytes_apart(std::span<const uint8_t> bytes, const SourceWork& make, Picture& picture,
                                     std::string& reason) {
  return make_from_source_apart({bytes, -1, bytes.size()}, "", make, picture, reason);
}
