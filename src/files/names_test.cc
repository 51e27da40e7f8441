/*
 * Checks name resolution against fixed current directories. The helper outcome turns each typed
 * name into its full name or into the error number of the FatalError thrown, so that a whole table
 * can be compared row by row. The other tests cover forbidden characters, current directories that
 * could not be typed, the length limit, the spelling each component keeps for creation, which
 * names are relative, which are short, and wildcard matching field by field.
 */
#include "files/names.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_end.h"

namespace {
// The full name, or "error N".
std::string outcome(std::string_view typed, std::string_view current_directory) {
  // resolve_name reports a failure only by throwing FatalError, so catching it here lets every
  // case become one comparable string; any other exception escapes and fails the test.
  try {
    return resolve_name(typed, current_directory).full_name;
  } catch (const FatalError& error) {
    return "error " + std::to_string(error.error_number);
  }
}

// One row of the table: the name as typed, and either its full name or "error N".
struct NameCase {
  const char* typed;
  const char* expected;
};

TEST(ResolveName, TypedNamesGiveTheirFullNameOrError) {
  // Every row resolves against "/work/dir", which shows as C:\WORK\DIR: two ".." reach the root
  // and a third is refused. "image.jpeg" keeps three extension characters, while a dotless
  // "abcdefghijkl" is split after eight into name and extension.
  const NameCase cases[] = {
      {"inter.bin", "C:\\WORK\\DIR\\INTER.BIN"},
      {"INTER.BIN", "C:\\WORK\\DIR\\INTER.BIN"},
      {".\\inter.bin", "C:\\WORK\\DIR\\INTER.BIN"},
      {"./Inter.Bin", "C:\\WORK\\DIR\\INTER.BIN"},
      {"c:inter.bin", "C:\\WORK\\DIR\\INTER.BIN"},
      {"sub\\pic.bmp", "C:\\WORK\\DIR\\SUB\\PIC.BMP"},
      {"sub/./pic.bmp", "C:\\WORK\\DIR\\SUB\\PIC.BMP"},
      {"sub\\..\\pic.bmp", "C:\\WORK\\DIR\\PIC.BMP"},
      {"..\\pic.bmp", "C:\\WORK\\PIC.BMP"},
      {"..\\..\\pic.bmp", "C:\\PIC.BMP"},
      {"..\\..\\..\\pic.bmp", "error 64"},  // above the root
      {"C:\\tmp\\a.b", "C:\\TMP\\A.B"},
      {"/tmp/a.b", "C:\\TMP\\A.B"},
      {"\\..\\a.b", "error 64"},
      {"image.jpeg", "C:\\WORK\\DIR\\IMAGE.JPE"},
      {"abcdefghijkl", "C:\\WORK\\DIR\\ABCDEFGH.IJK"},
      {"abcdefgh.txt", "C:\\WORK\\DIR\\ABCDEFGH.TXT"},
      {"picture123.bmp", "error 64"},  // the ninth character begins the extension: a second dot follows
      {"abcdefghi.txt", "error 64"},
      {"a.b.c", "error 64"},
      {"name.", "C:\\WORK\\DIR\\NAME"},
      {"my+pic.bmp", "error 64"},
      {".bmp", "error 64"},
      {"...", "error 64"},
      {".", "C:\\WORK\\DIR"},  // the directory itself: the opens refuse a directory
      {"\\", "error 64"},    // the root
      {"sub\\", "error 64"}, // no file name
      {"a\\\\b", "error 64"},
      {"C:", "error 64"},
      {"ab:c", "error 64"},
      {"D:x.bin", "error 68"},
      {"d:\\x.bin", "error 68"},
      {"1:x.bin", "error 68"},
      {"D:my+pic.bmp", "error 68"},  // the drive is judged first
      {"*.bmp", "C:\\WORK\\DIR\\*.BMP"},  // wildcards are the opens' concern
      {"a b.c", "C:\\WORK\\DIR\\A B.C"},
      {"\x82t\x82.bin", "C:\\WORK\\DIR\\\x82T\x82.BIN"},  // only a to z are upper-cased
  };
  // The typed name is streamed after a mismatch so that the failing row is named.
  for (const NameCase& c : cases) EXPECT_EQ(outcome(c.typed, "/work/dir"), c.expected) << c.typed;
}

TEST(ResolveName, EveryForbiddenCharacterIsRefused) {
  // Fourteen characters: eleven punctuation marks and three control characters, each placed inside
  // an otherwise valid name so that it alone can cause error 64.
  for (char forbidden : std::string("\"+,:;<=>[]|\x01\x1F\t", 14)) {
    std::string typed = std::string("ab") + forbidden + "c.bin";
    EXPECT_EQ(outcome(typed, "/work"), "error 64") << static_cast<int>(forbidden);
  }
  // NUL is tested on its own, since a string built from a C literal would end at it; the explicit
  // length 3 keeps it inside the name.
  EXPECT_EQ(outcome(std::string("a\0b", 3), "/work"), "error 64");
}

TEST(ResolveName, TheCurrentDirectoryIsTakenAsTheHostSpellsIt) {
  // Long, dotted, accented and space-holding components, and a great length, would all be refused if typed.
  std::string deep = "/data/Photos de vacances \xC3\xA9t\xC3\xA9/raw.files.d/.cache";
  while (deep.size() < 300) deep += "/a_very_long_directory_name";
  // Components taken from the current directory escape the typed-name rules, so a host path longer
  // than 300 bytes, with spaces, dots and non-ASCII bytes, still resolves.
  std::string full = outcome("inter.bin", deep);
  std::string expected_start = "C:\\DATA\\PHOTOS DE VACANCES \x82T\x82\\RAW.FILES.D\\.CACHE\\";
  // Only the start and end are compared because the middle depends on how many padding components
  // the loop added.
  EXPECT_EQ(full.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(full.substr(full.size() - 10), "\\INTER.BIN");
  // ".." drops one host component even when its name is long and holds spaces.
  EXPECT_EQ(outcome("..\\x.bin", "/srv/Long Folder Name"), "C:\\SRV\\X.BIN");
  EXPECT_EQ(outcome("x.bin", "/"), "C:\\X.BIN");
  // Error 76 arises only because "x.bin" is relative and so needs the empty current directory.
  EXPECT_EQ(outcome("x.bin", ""), "error 76");  // no current directory to be had
}

TEST(ResolveName, TheLimitCountsTheDriveAndTheTypedPart) {
  std::string directories;
  for (int i = 0; i < 13; ++i) directories += "\\dddddddd";  // 2 + 13 * 9 = 119 characters with "C:"
  // With "\abcde.xyz" the full name is 119 + 10 = 129 characters and is accepted; one more
  // character gives 130 and error 64.
  EXPECT_EQ(outcome("C:" + directories + "\\abcde.xyz", "/").size(), 129u);
  EXPECT_EQ(outcome("C:" + directories + "\\abcdef.xyz", "/"), "error 64");
  std::string long_directory = "/" + std::string(200, 'x');
  std::string relative = directories.substr(1);  // the same directories, under the current one
  // Under a 200-character current directory the full name reaches 330 characters and is still
  // accepted, while one more typed character is again refused: the host's part does not count
  // toward the limit.
  EXPECT_EQ(outcome(relative + "\\abcde.xyz", long_directory).size(), 2 + 201 + 117 + 10u);
  EXPECT_EQ(outcome(relative + "\\abcdef.xyz", long_directory), "error 64");
}

TEST(ResolveName, ComponentsKeepTheTypedSpellingForCreation) {
  // Only the component from the current directory is from_host. Typed components keep the user's
  // case in spelling, and the last is cut to "image.jpe" there, while name is upper-cased.
  ResolvedName name = resolve_name("Sub/image.jpeg", "/Work");
  ASSERT_EQ(name.components.size(), 3u);
  EXPECT_TRUE(name.components[0].from_host);
  EXPECT_EQ(name.components[0].spelling, "Work");
  EXPECT_EQ(name.components[0].name, "WORK");
  EXPECT_FALSE(name.components[1].from_host);
  EXPECT_EQ(name.components[1].spelling, "Sub");
  EXPECT_EQ(name.components[2].spelling, "image.jpe");
  EXPECT_EQ(name.components[2].name, "IMAGE.JPE");
}

TEST(ResolveName, OnlyARelativeNameNeedsTheCurrentDirectory) {
  // A drive alone still leaves a name relative; a leading separator, with or without a drive,
  // makes it absolute.
  EXPECT_TRUE(is_relative_name("inter.bin"));
  EXPECT_TRUE(is_relative_name("C:inter.bin"));
  EXPECT_TRUE(is_relative_name(".\\x"));
  EXPECT_FALSE(is_relative_name("\\x"));
  EXPECT_FALSE(is_relative_name("c:/x"));
}

TEST(ShortNames, OnlyNamesThatCanBeTypedAsTheyAre) {
  // resolve_name accepts "image.jpeg" by cutting it and "name." by dropping the dot, but
  // is_short_name refuses both, because it wants names that need no change.
  EXPECT_TRUE(is_short_name("INTER.BIN"));
  EXPECT_TRUE(is_short_name("abcdefgh.ijk"));
  EXPECT_TRUE(is_short_name("README"));
  EXPECT_FALSE(is_short_name("picture123.bmp"));
  EXPECT_FALSE(is_short_name("image.jpeg"));
  EXPECT_FALSE(is_short_name(".hidden"));
  EXPECT_FALSE(is_short_name("a+b"));
  EXPECT_FALSE(is_short_name("A*.B"));
  EXPECT_FALSE(is_short_name("name."));
}

TEST(Wildcards, MatchTheNameAndExtensionFields) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.BMP", "PIC.BMP", true},      {"*.BMP", "PIC.BIN", false},     {"*.*", "PIC.BMP", true},
      {"*.*", "README", true},         {"*", "README", true},           {"*", "PIC.BMP", false},
      {"P?C.BMP", "PIC.BMP", true},    {"P?C.BMP", "PC.BMP", false},    {"PIC?.BMP", "PIC.BMP", true},
      {"PI*.B??", "PIXEL.BM", true},   {"INTER.BIN", "INTER.BIN", true}, {"INTER.BIN", "INTER.BI", false},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows "*" in its field is not looked at
  };
  for (const Case& c : cases) EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  EXPECT_TRUE(has_wildcard("A?.B"));
  EXPECT_TRUE(has_wildcard("*"));
  EXPECT_FALSE(has_wildcard("AB.C"));
}
}  // namespace
