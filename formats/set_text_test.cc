/*
 * Checks the three text makers against tables of inputs and expected strings. The two helpers
 * build a set by adding members to an empty one, so a row names just what is set, and runs of
 * hyphens are given by count to keep the width visible. The last test goes round the helpers and
 * loads raw bytes, to reach bits that no letter stands for.
 */
#include "formats/set_text.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace bront {
namespace {

// -0.4 rounds to a negative zero, which must print without its sign; 1e20 is beyond a 64-bit
// integer.
TEST(NumTextTest, RoundsHalvesAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "3"},     {-2.5, "-3"},  {2.49, "2"},  {0.0, "0"},       {-0.4, "0"},
      {-0.5, "-1"},   {70000.0, "70000"},          {1e12, "1000000000000"},
      {1e20, "100000000000000000000"},             {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumText(c.value), c.text) << c.value;
}

OptionSet Options(std::initializer_list<int> members) {
  OptionSet set;
  for (int n : members) set.Add(n);
  return set;
}

// Options 1 and 16 give one hyphen, B, 14 hyphens for 2..15, Q, and 7 for 17..23: 24 characters.
TEST(SetText24Test, LetterForEachMemberHyphenOtherwise) {
  const struct {
    OptionSet set;
    std::string text;
  } cases[] = {
      {Options({}), std::string(24, '-')},
      {Options({0, 23}), "A" + std::string(22, '-') + "X"},
      {Options({1, 16}), "-B" + std::string(14, '-') + "Q" + std::string(7, '-')},
      {Options({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}),
       "ABCDEFGHIJKLMNOPQRSTUVWX"},
  };
  for (const auto& c : cases) EXPECT_EQ(SetText24(c.set), c.text);
}

FlagSet Letters(std::string_view members) {
  FlagSet set;
  for (char c : members) set.Add(c);
  return set;
}

TEST(LetterSetTextTest, AtSignThenLettersOrHyphens) {
  const struct {
    FlagSet set;
    std::string text;
  } cases[] = {
      {Letters(""), "@" + std::string(26, '-')},
      {Letters("AZ"), "@A" + std::string(24, '-') + "Z"},
      {Letters("CH"), "@--C----H" + std::string(18, '-')},
      {Letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "@ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LetterSetText(c.set), c.text);
    EXPECT_EQ(LetterSetText(c.set).size(), 27u);
  }
}

TEST(LetterSetTextTest, BitsBeyondTheLettersDoNotShow) {
  // Byte 0 bit 0 ('@') and byte 3 bits 3..7 ('[' .. '_') set.
  const uint8_t bytes[4] = {0x01, 0, 0, 0xF8};
  EXPECT_EQ(LetterSetText(FlagSet::FromBytes(bytes)), "@" + std::string(26, '-'));
}

}  // namespace
}  // namespace bront
