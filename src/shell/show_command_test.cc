/*
 * Tests the keys of show's interactive view and the command's usage errors and help, none of which
 * needs an image file. Each usage case expects COMMAND_TROUBLE, nothing on output, and on error
 * exactly the problem followed by the hint line, converted with cp850 and then to_locale_text, the
 * form in which the command writes its messages.
 */
#include "shell/show_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/cp850.h"
#include "console/keyboard.h"
#include "console/locale_text.h"
#include "shell/commands.h"

namespace {

// Each case starts from `before`, applies one key and checks the effect and both fields; options
// are written as {picture, safe_areas}.
TEST(ShowKeys, OneAndTwoChooseThePictureSTogglesTheSafeAreasEscAndQEnd) {
  struct Case {
    TvViewOptions before;
    uint16_t key;
    KeyEffect effect;
    TvViewOptions after;
  };
  const Case cases[] = {
      {{1, false}, '2', KeyEffect::redraw, {2, false}},
      {{2, true}, '1', KeyEffect::redraw, {1, true}},
      {{1, false}, '1', KeyEffect::nothing, {1, false}},
      {{2, false}, 's', KeyEffect::redraw, {2, true}},
      {{2, true}, 's', KeyEffect::redraw, {2, false}},
      {{1, true}, 'q', KeyEffect::end, {1, true}},
      {{1, false}, KEY_ESCAPE, KeyEffect::end, {1, false}},
      {{1, false}, 'x', KeyEffect::nothing, {1, false}},
      {{1, false}, '3', KeyEffect::nothing, {1, false}},
      {{1, false}, KEY_LEFT, KeyEffect::nothing, {1, false}},
  };
  for (const Case& c : cases) {
    TvViewOptions options = c.before;
    EXPECT_EQ(apply_show_key(options, c.key), c.effect) << c.key;
    EXPECT_EQ(options.picture, c.after.picture) << c.key;
    EXPECT_EQ(options.safe_areas, c.after.safe_areas) << c.key;
  }
}

TEST(ShowCommand, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // Zero and three operands, an out-of-range value, --picture with no value after it, and
  // "--safe", which is not taken as a short form of --safe-areas.
  const Case cases[] = {
      {{}, "korandel : show : une EPROM et au plus un fichier PNG attendus, 0 argument donné"},
      {{"a.bin", "b.png", "c"}, "korandel : show : une EPROM et au plus un fichier PNG attendus, 3 arguments donnés"},
      {{"--picture", "3", "a.bin"}, "korandel : show : --picture attend 1 ou 2"},
      {{"a.bin", "--picture"}, "korandel : show : --picture attend 1 ou 2"},
      {{"--safe", "a.bin"}, "korandel : option inconnue « --safe »"},
  };
  for (const Case& c : cases) {
    std::ostringstream output, error;
    EXPECT_EQ(show_command(c.arguments, output, error), COMMAND_TROUBLE);
    EXPECT_EQ(output.str(), "");
    const std::string text = error.str();
    EXPECT_EQ(text, to_locale_text(cp850(c.problem + "\nEssayez « korandel --help ».\n")));
  }
}

TEST(ShowCommand, HelpWritesTheUsageOnStandardOutput) {
  std::ostringstream output, error;
  // --help after an operand still ends the command with COMMAND_DONE, the usage on output and
  // nothing on error.
  EXPECT_EQ(show_command({"a.bin", "--help"}, output, error), COMMAND_DONE);
  EXPECT_NE(output.str().find("korandel show EPROM"), std::string::npos);
  EXPECT_EQ(error.str(), "");
}

}  // namespace
