#include "console/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <map>
#include <utility>

#include "console/cp850.h"

namespace {

struct LocaleCharset {
  std::string name = "UTF-8";
  bool utf8 = true;
  std::map<char32_t, std::string> encoded;  // what each code point became, once converted
};

LocaleCharset& charset() {
  static LocaleCharset state;
  return state;
}

bool names_utf8(std::string_view name) {
  std::string upper = to_upper_ascii(name);
  return upper == "UTF-8" || upper == "UTF8";
}

// Plain letters for the accented ones and plain signs for the line and block drawings of code page 850,
// for a character set in which not even iconv's transliteration finds a place for them.
std::string plain_fallback(char32_t point) {
  static const std::map<char32_t, const char*> letters = [] {
    std::map<char32_t, const char*> table;
    auto add = [&table](std::u32string_view from, const char* to) {
      for (char32_t ch : from) table[ch] = to;
    };
    const std::pair<std::u32string_view, const char*> groups[] = {
        {U"ÀÁÂÃÄÅ", "A"}, {U"àáâãäåª", "a"}, {U"Ç", "C"},    {U"ç", "c"},     {U"ÈÉÊË", "E"},   {U"èéêë", "e"},
        {U"ÌÍÎÏ", "I"},   {U"ìíîïı", "i"},   {U"Ñ", "N"},    {U"ñ", "n"},     {U"ÒÓÔÕÖØ", "O"}, {U"òóôõöøº", "o"},
        {U"ÙÚÛÜ", "U"},   {U"ùúûüµ", "u"},   {U"Ý", "Y"},    {U"ýÿ", "y"},    {U"Ð", "D"},      {U"ð", "d"},
        {U"ß", "ss"},     {U"Æ", "AE"},      {U"æ", "ae"},   {U"Þ", "TH"},    {U"þ", "th"},     {U"«", "<<"},
        {U"»", ">>"},     {U"×", "x"},       {U"÷", "/"},    {U"±", "+-"},    {U"·", "."},      {U"¿", "?"},
        {U"¡", "!"},      {U"\u00A0", " "},
    };
    for (const auto& [from, to] : groups) add(from, to);
    return table;
  }();
  auto found = letters.find(point);
  if (found != letters.end()) return found->second;
  if (point >= 0x2500 && point <= 0x257F) {  // box drawing
    bool horizontal = point == 0x2500 || point == 0x2550;
    bool vertical = point == 0x2502 || point == 0x2551;
    return horizontal ? "-" : vertical ? "|" : "+";
  }
  if (point >= 0x2580 && point <= 0x259F) return "#";  // blocks and shades
  return "";
}

std::string convert_code_point(const LocaleCharset& state, char32_t point) {
  if (point < 0x80) return std::string(1, static_cast<char>(point));
  std::string target = state.name + "//TRANSLIT";
  iconv_t cd = iconv_open(target.c_str(), "UTF-8");
  std::string result;
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    std::string in = code_point_to_utf8(point);
    char out[32];
    char* in_ptr = in.data();
    size_t in_left = in.size();
    char* out_ptr = out;
    size_t out_left = sizeof out;
    size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    if (done != static_cast<size_t>(-1) && in_left == 0) {
      size_t more = iconv(cd, nullptr, nullptr, &out_ptr, &out_left);  // any shift back to the initial state
      if (more != static_cast<size_t>(-1)) result.assign(out, static_cast<size_t>(out_ptr - out));
    }
    iconv_close(cd);
  }
  // glibc's transliteration outside a locale that knows it (the C locale) gives '?' for every accented letter.
  if (result.empty() || result == "?") result = plain_fallback(point);
  return result;
}

}  // namespace

void use_locale_charset(std::string_view name) {
  LocaleCharset& state = charset();
  state.name = std::string(name);
  state.utf8 = names_utf8(name);
  state.encoded.clear();
}

void use_environment_locale() {
  if (std::setlocale(LC_ALL, "") == nullptr) return;  // an unknown locale: keep UTF-8
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && *codeset) use_locale_charset(codeset);
  // The character set is all the program takes from the locale: numbers keep their point, and the libraries
  // below (the window system's title, for one) go on as in the C locale.
  std::setlocale(LC_ALL, "C");
}

bool locale_is_utf8() { return charset().utf8; }

std::string code_point_to_locale(char32_t point) {
  LocaleCharset& state = charset();
  if (state.utf8) return code_point_to_utf8(point);
  auto found = state.encoded.find(point);
  if (found == state.encoded.end()) found = state.encoded.emplace(point, convert_code_point(state, point)).first;
  return found->second;
}

std::string to_locale_text(std::string_view text) {
  if (locale_is_utf8()) return cp850_to_utf8(text);
  std::string out;
  for (char ch : text) {
    std::string encoded = code_point_to_locale(CP850_TO_UNICODE[static_cast<uint8_t>(ch)]);
    out += encoded.empty() ? "?" : encoded;
  }
  return out;
}

size_t decode_locale(std::string_view bytes, char32_t& point) {
  if (bytes.empty()) return 0;
  if (locale_is_utf8() || static_cast<uint8_t>(bytes[0]) < 0x80) {
    size_t length = decode_utf8(bytes, point);
    if (point == 0xFFFD && length == 1) {
      auto byte = static_cast<uint8_t>(bytes[0]);
      size_t want = (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
      if (want > bytes.size()) return 0;
    }
    return length;
  }
  iconv_t cd = iconv_open("UTF-32LE", charset().name.c_str());
  point = 0xFFFD;
  if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
  size_t length = 1;
  for (size_t take = 1; take <= bytes.size() && take <= 4; ++take) {
    std::string in(bytes.substr(0, take));
    char out[8];
    char* in_ptr = in.data();
    size_t in_left = in.size();
    char* out_ptr = out;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    if (done != static_cast<size_t>(-1) && out_ptr - out >= 4) {
      auto u = reinterpret_cast<const unsigned char*>(out);
      point = char32_t{u[0]} | char32_t{u[1]} << 8 | char32_t{u[2]} << 16 | char32_t{u[3]} << 24;
      length = take;
      break;
    }
    if (errno != EINVAL) break;  // no character: the byte stands alone
    if (take == bytes.size()) {
      length = 0;  // more bytes may complete it
      break;
    }
  }
  iconv_close(cd);
  return length;
}
