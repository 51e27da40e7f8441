// The program's code page 850 texts in the locale's character set, and typed bytes decoded from it.
#include "console/locale_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp850.h"

namespace {

// Each test picks its character set; UTF-8 is put back afterwards for the other tests of the process.
struct LocaleText : testing::Test {
  ~LocaleText() override { use_locale_charset("UTF-8"); }
};

TEST_F(LocaleText, ConvertsToTheCharacterSetOfTheLocale) {
  struct Case {
    const char* charset;
    std::string expected;
  };
  const std::string text = cp850("Entrée à l'adresse, ß, «Ç» ─│┼ ▀");
  const Case cases[] = {
      {"UTF-8", "Entrée à l'adresse, ß, «Ç» ─│┼ ▀"},
      {"ISO-8859-1", "Entr\xE9" "e \xE0 l'adresse, \xDF, \xAB\xC7\xBB -|+ #"},
      {"ANSI_X3.4-1968", "Entree a l'adresse, ss, <<C>> -|+ #"},
  };
  for (const Case& c : cases) {
    use_locale_charset(c.charset);
    EXPECT_EQ(to_locale_text(text), c.expected) << c.charset;
  }
}

TEST_F(LocaleText, NoByteAbove127InAscii) {
  use_locale_charset("ANSI_X3.4-1968");
  EXPECT_FALSE(locale_is_utf8());
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (char ch : to_locale_text(all)) EXPECT_LT(static_cast<unsigned char>(ch), 128u);
}

TEST_F(LocaleText, ACharacterTheSetCannotShowBecomesAQuestionMark) {
  struct Case {
    const char* charset;
    const char* text;  // code page 850
    const char* expected;
  };
  const Case cases[] = {
      {"ANSI_X3.4-1968", "x\x9Cy", "x?y"},     // £
      {"ANSI_X3.4-1968", "x\xCF\xFEy", "x??y"},  // ¤ and ■
      {"ISO-8859-1", "x\x9Fy", "x?y"},         // ƒ
      {"ISO-8859-1", "\xFE\xFE", "??"},        // ■
      {"ISO-8859-15", "\xCF", "?"},            // ¤, which this set replaced with €
  };
  for (const Case& c : cases) {
    use_locale_charset(c.charset);
    EXPECT_EQ(to_locale_text(c.text), c.expected) << c.charset << " " << c.text;
  }
}

TEST_F(LocaleText, DecodesTypedBytesOfTheLocale) {
  struct Case {
    const char* charset;
    std::string bytes;
    size_t length;
    char32_t point;
  };
  const Case cases[] = {
      {"UTF-8", "\xC3\xA9x", 2, U'é'},
      {"UTF-8", "\xC3", 0, 0},  // the rest is still to come
      {"ISO-8859-1", "\xE9x", 1, U'é'},
      {"ISO-8859-15", "\xA4", 1, U'€'},
      {"ANSI_X3.4-1968", "a", 1, U'a'},
      {"ANSI_X3.4-1968", "\xE9", 1, 0xFFFD},
  };
  for (const Case& c : cases) {
    use_locale_charset(c.charset);
    char32_t point = 0;
    EXPECT_EQ(decode_locale(c.bytes, point), c.length) << c.charset;
    if (c.length != 0) {
      EXPECT_EQ(point, c.point) << c.charset;
    }
  }
}

}  // namespace
