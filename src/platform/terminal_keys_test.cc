#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"

namespace {

// The keys that `bytes` decode to, with the input pausing after them.
std::vector<uint16_t> keys_of(std::string_view bytes) {
  TerminalKeyDecoder decoder;
  decoder.feed(bytes);
  std::vector<uint16_t> keys;
  while (auto decoded = decoder.next(true)) {
    if (decoded->kind == TerminalKeyDecoder::Kind::key) keys.push_back(decoded->key);
  }
  return keys;
}

struct KeyCase {
  const char* bytes;
  std::vector<uint16_t> keys;
};

TEST(TerminalKeys, SequencesOfTheCommonTerminals) {
  const KeyCase cases[] = {
      {"a", {'a'}},
      {"\r", {KEY_ENTER}},
      {"\n", {10}},  // Ctrl+J
      {"\x7f", {KEY_BACKSPACE}},
      {"\x08", {KEY_BACKSPACE}},
      {"\t", {KEY_TAB}},
      {"\x03", {ctrl('C')}},
      {"\x1c\x1d", {28, 29}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
      {"\x1bOC\x1bOD", {KEY_RIGHT, KEY_LEFT}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {KEY_HOME, KEY_END, KEY_HOME, KEY_END, KEY_HOME, KEY_END}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {KEY_INSERT, KEY_DELETE, KEY_PAGE_UP, KEY_PAGE_DOWN}},
      {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_HOME, KEY_CTRL_END}},
      {"\x1b[5;5~\x1b[6;5~", {KEY_CTRL_PAGE_UP, KEY_CTRL_PAGE_DOWN}},
      {"\x1b[Z", {KEY_SHIFT_TAB}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[24~", {KEY_F1, KEY_F1 + 3, KEY_F1 + 4, KEY_F12}},
      {"\x1b[1;2P\x1b[15;5~", {KEY_MODIFIED_FUNCTION, KEY_MODIFIED_FUNCTION}},
      {"\x1b" "a\x1bZ\x1b" "7", {KEY_ALT_CHARACTER, KEY_ALT_CHARACTER, KEY_ALT_CHARACTER}},
      {"\x1b", {KEY_ESCAPE}},
      {"\xc3\xa9\xc3\xa8\xc3\xa0", {0x82, 0x8A, 0x85}},  // é è à
      {"\xe2\x82\xac", {}},                              // € has no code page 850 byte
      {"\x1b[?62;4c\x1b[6;20;10t", {}},                  // the terminal's answers are no keys
      {"\x1b[?1;0;256S\x1b[?1;3;0S", {}},                // nor its answers about graphics (not F4)
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << c.bytes;
}

TEST(TerminalKeys, SequenceSplitAcrossReadsWaitsForItsRest) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b[");
  EXPECT_FALSE(decoder.next(false).has_value());
  decoder.feed("1;5");
  EXPECT_FALSE(decoder.next(false).has_value());
  decoder.feed("D\xc3");
  auto left = decoder.next(false);
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->key, KEY_CTRL_LEFT);
  EXPECT_FALSE(decoder.next(false).has_value());  // half of an é
  decoder.feed("\xa9");
  EXPECT_EQ(decoder.next(false)->key, 0x82);
}

TEST(TerminalKeys, AnswersAboutSixelAndCellSize) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b[6;20;10t\x1b[?63;1;4;22c");
  auto size = decoder.next(false);
  ASSERT_TRUE(size && size->kind == TerminalKeyDecoder::Kind::cell_size);
  EXPECT_EQ(size->width, 10);
  EXPECT_EQ(size->height, 20);
  auto attributes = decoder.next(false);
  ASSERT_TRUE(attributes && attributes->kind == TerminalKeyDecoder::Kind::device_attributes);
  EXPECT_TRUE(attributes->sixel);
  decoder.feed("\x1b[?62;22c");
  EXPECT_FALSE(decoder.next(false)->sixel);
  decoder.feed("\x1b[?1;0;1024S");
  auto registers = decoder.next(false);
  ASSERT_TRUE(registers && registers->kind == TerminalKeyDecoder::Kind::colour_registers);
  EXPECT_EQ(registers->width, 1024);
}

// xterm sends a modified key as "CSI 1 ; m X" or "CSI n ; m ~", where m is 1 plus the held modifiers: Shift 1,
// Alt 2, Ctrl 4. Every combination of the three, for every key the editor gives a Ctrl form: only those with Ctrl
// give it, and a function key with any modifier is a modified one.
TEST(TerminalKeys, ModifierCombinationsOfXterm) {
  constexpr int SHIFT = 1, ALT = 2, CTRL = 4;
  struct Modified {
    const char* name;
    std::string prefix, final_part;  // the sequence is prefix + m + final_part
    uint16_t plain, with_ctrl;
  };
  const Modified keys[] = {
      {"Left", "\x1b[1;", "D", KEY_LEFT, KEY_CTRL_LEFT},
      {"Right", "\x1b[1;", "C", KEY_RIGHT, KEY_CTRL_RIGHT},
      {"Home", "\x1b[1;", "H", KEY_HOME, KEY_CTRL_HOME},
      {"End", "\x1b[1;", "F", KEY_END, KEY_CTRL_END},
      {"Home (CSI 1 ~)", "\x1b[1;", "~", KEY_HOME, KEY_CTRL_HOME},
      {"End (CSI 4 ~)", "\x1b[4;", "~", KEY_END, KEY_CTRL_END},
      {"Page Up", "\x1b[5;", "~", KEY_PAGE_UP, KEY_CTRL_PAGE_UP},
      {"Page Down", "\x1b[6;", "~", KEY_PAGE_DOWN, KEY_CTRL_PAGE_DOWN},
      {"Up", "\x1b[1;", "A", KEY_UP, KEY_UP},
      {"Down", "\x1b[1;", "B", KEY_DOWN, KEY_DOWN},
      {"Insert", "\x1b[2;", "~", KEY_INSERT, KEY_INSERT},
      {"Delete", "\x1b[3;", "~", KEY_DELETE, KEY_DELETE},
  };
  for (const Modified& k : keys) {
    for (int held = 0; held <= (SHIFT | ALT | CTRL); ++held) {
      const std::string bytes = k.prefix + std::to_string(1 + held) + k.final_part;
      const uint16_t expected = (held & CTRL) != 0 ? k.with_ctrl : k.plain;
      EXPECT_EQ(keys_of(bytes), std::vector<uint16_t>{expected}) << k.name << ", modifiers " << held;
    }
  }
  for (int held = 0; held <= (SHIFT | ALT | CTRL); ++held) {
    const uint16_t f1 = held != 0 ? uint16_t{KEY_MODIFIED_FUNCTION} : uint16_t{KEY_F1};
    const uint16_t f5 = held != 0 ? uint16_t{KEY_MODIFIED_FUNCTION} : uint16_t{KEY_F1 + 4};
    EXPECT_EQ(keys_of("\x1b[1;" + std::to_string(1 + held) + "P"), std::vector<uint16_t>{f1}) << "F1, " << held;
    EXPECT_EQ(keys_of("\x1b[15;" + std::to_string(1 + held) + "~"), std::vector<uint16_t>{f5}) << "F5, " << held;
  }
}

}  // namespace
