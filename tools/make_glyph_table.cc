// Build-time converter: reads 8 x 16 PSF (version 1 or 2) console fonts with their Unicode tables and writes
// a C++ source holding GLYPH_TABLE, the 16 bitmap rows of each code page 850 byte, each glyph taken from the
// first font that has it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "console/cp850.h"

namespace {

struct Font {
  std::vector<uint8_t> glyphs;  // count * 16 bytes
  uint32_t count = 0;
  std::map<char32_t, uint32_t> index_of;
};

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

bool parse_psf1(const std::vector<uint8_t>& d, Font& font) {
  uint8_t mode = d[2];
  if (d[3] != 16) return false;
  font.count = (mode & 0x01) ? 512 : 256;
  size_t table = 4 + font.count * 16;
  if (d.size() < table) return false;
  font.glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(table));
  if (!(mode & 0x02)) return false;  // no Unicode table: nothing to map by
  uint32_t glyph = 0;
  bool in_sequence = false;
  for (size_t at = table; at + 1 < d.size() && glyph < font.count; at += 2) {
    char32_t u = d[at] | (d[at + 1] << 8);
    if (u == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (u == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      font.index_of.emplace(u, glyph);
    }
  }
  return true;
}

bool parse_psf2(const std::vector<uint8_t>& d, Font& font) {
  uint32_t header = le32(d, 8), flags = le32(d, 12), count = le32(d, 16), size = le32(d, 20);
  uint32_t height = le32(d, 24), width = le32(d, 28);
  if (height != 16 || width != 8 || size != 16) return false;
  font.count = count;
  size_t table = header + static_cast<size_t>(count) * size;
  if (d.size() < table) return false;
  font.glyphs.assign(d.begin() + header, d.begin() + static_cast<long>(table));
  if (!(flags & 1)) return false;
  uint32_t glyph = 0;
  bool in_sequence = false;
  std::string_view rest(reinterpret_cast<const char*>(d.data() + table), d.size() - table);
  while (!rest.empty() && glyph < count) {
    auto b = static_cast<uint8_t>(rest[0]);
    if (b == 0xFF) {
      ++glyph;
      in_sequence = false;
      rest.remove_prefix(1);
    } else if (b == 0xFE) {
      in_sequence = true;
      rest.remove_prefix(1);
    } else {
      char32_t u = 0;
      rest.remove_prefix(decode_utf8(rest, u));
      if (!in_sequence) font.index_of.emplace(u, glyph);
    }
  }
  return true;
}

bool load_font(const char* path, Font& font) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() > 4 && data[0] == 0x36 && data[1] == 0x04) return parse_psf1(data, font);
  if (data.size() > 32 && le32(data, 0) == 0x864AB572u) return parse_psf2(data, font);
  return false;
}

// The rows of the glyph for `want` in the first font that has it, or nullptr.
const uint8_t* find_glyph(const std::vector<Font>& fonts, char32_t want) {
  for (const Font& font : fonts) {
    auto found = font.index_of.find(want);
    // No-break space and soft hyphen look like their ordinary twins.
    if (found == font.index_of.end() && want == 0x00A0) found = font.index_of.find(0x20);
    if (found == font.index_of.end() && want == 0x00AD) found = font.index_of.find(0x2D);
    if (found != font.index_of.end()) return &font.glyphs[found->second * 16];
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_glyph_table OUTPUT.cc FONT.psf...\n");
    return 2;
  }
  std::vector<Font> fonts(static_cast<size_t>(argc - 2));
  for (int i = 2; i < argc; ++i) {
    if (!load_font(argv[i], fonts[static_cast<size_t>(i - 2)])) {
      std::fprintf(stderr, "make_glyph_table: %s is not an 8 x 16 PSF font with a Unicode table\n", argv[i]);
      return 1;
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time from console fonts; do not edit.\n#include \"console/glyphs.h\"\n\n");
  std::fprintf(out, "const uint8_t GLYPH_TABLE[256][16] = {\n");
  int missing = 0;
  static const uint8_t empty[16] = {};
  for (int b = 0; b < 256; ++b) {
    char32_t want = glyph_code_point(static_cast<uint8_t>(b));
    const uint8_t* rows = find_glyph(fonts, want);
    if (!rows) {
      rows = empty;
      if (b >= 0x20 && b != 0x7F) {
        std::fprintf(stderr, "make_glyph_table: no glyph for byte 0x%02X (U+%04X)\n", b, static_cast<unsigned>(want));
        ++missing;
      }
    }
    std::fprintf(out, "  {");
    for (int r = 0; r < 16; ++r) std::fprintf(out, "0x%02X%s", rows[r], r < 15 ? ", " : "");
    std::fprintf(out, "},  // 0x%02X\n", b);
  }
  std::fprintf(out, "};\n");
  std::fclose(out);
  if (missing) std::remove(argv[1]);
  return missing ? 1 : 0;
}
