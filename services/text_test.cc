/*
 * Runs the text routines over tables of inputs and expected results, printing the input when a row
 * fails. The rows lean on the edges: empty texts, embedded NULs, bytes next to the letter ranges,
 * and numbers at and just past the limits of long long. For ParseDecimal, accepted and refused
 * texts have separate tests, because a refusal must also leave the output alone.
 */
#include "services/text.h"

#include <gtest/gtest.h>

#include <string>

namespace bront {
namespace {

using namespace std::string_literals;

// Both members are std::string rather than char pointers, so that a row written with the s suffix
// can carry NUL bytes; a plain literal would end at the first one.
struct TextCase {
  std::string input;
  std::string expected;
};

TEST(LastCharTest, Cases) {
  const TextCase cases[] = {
      {"C:\\TAG\\", "\\"},
      {"C:\\TAG", "G"},
      {"x", "x"},
      {"", "\0"s},  // one NUL character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastChar(c.input), c.expected) << c.input;
  }
  // Even an empty text gives length 1, so a caller can take the first character of the result
  // without a check.
  EXPECT_EQ(LastChar("").size(), 1u);
}

TEST(StripBlanksTest, Cases) {
  const TextCase cases[] = {
      {" A B ", "AB"},
      {"\0A\0B\0"s, "AB"},
      {"  \0 "s, ""},
      {"", ""},
      {"C:\\MY DIR\\", "C:\\MYDIR\\"},
      {"\tA", "\tA"},  // only blank and NUL go
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripBlanks(c.input), c.expected) << c.input;
  }
}

TEST(UpperCaseTextTest, Cases) {
  const TextCase cases[] = {
      {"c:\\tag", "C:\\TAG"},
      {"azAZ09", "AZAZ09"},
      {"`{@[", "`{@["},           // neighbours of the letter ranges
      {"\x84\x81\xe1", "\x84\x81\xe1"},  // CP437 letters stay as they are
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCaseText(c.input), c.expected) << c.input;
  }
}

TEST(NameKeyTest, Cases) {
  const TextCase cases[] = {
      {"John Smith", "JOHNSMITH"},
      {" john  smith ", "JOHNSMITH"},
      {"JOHN\0SMITH"s, "JOHNSMITH"},
      {"Jöhn", "J\xc3\xb6HN"},  // non-ASCII bytes unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameKey(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(NameKey("Mary Jones"), NameKey("MARYJONES"));
  // One missing letter must give another key: JOHNSMITH-style keys are compared whole, not by
  // prefix.
  EXPECT_NE(NameKey("Mary Jones"), NameKey("Mary Jone"));
}

TEST(StripColourCodesTest, Cases) {
  // Literals are split after \x03 because a hex escape swallows every hex digit that follows:
  // unsplit, the 5 would become part of the escape instead of the colour digit.
  const TextCase cases[] = {
      {"\x03" "5 Comparing", " Comparing"},
      {"A\x03" "1B\x03" "2C", "ABC"},
      {"\x03\x03" "X", "X"},  // the code byte takes the next byte, whatever it is
      {"end\x03", "end"},    // a code byte at the very end goes alone
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripColourCodes(c.input), c.expected) << c.input;
  }
}

TEST(WithBackslashTest, Cases) {
  EXPECT_EQ(WithBackslash("C:\\TAG"), "C:\\TAG\\");
  EXPECT_EQ(WithBackslash("C:\\TAG\\"), "C:\\TAG\\");
  EXPECT_EQ(WithBackslash(""), "\\");
  EXPECT_EQ(WithBackslash("", true), "");
  EXPECT_EQ(WithBackslash("TAG", true), "TAG\\");
  EXPECT_EQ(WithBackslash("C:"), "C:\\");
}

TEST(DecimalTest, Cases) {
  EXPECT_EQ(Decimal(0), "0");
  EXPECT_EQ(Decimal(38400), "38400");
  EXPECT_EQ(Decimal(-30), "-30");
}

TEST(ParseDecimalTest, Numbers) {
  struct Case {
    std::string text;
    long long value;
  };
  // The lowest value is written as a subtraction because C++ has no negative literals: the minus
  // would apply to 9223372036854775808, which does not fit long long.
  const Case cases[] = {
      {"0", 0},
      {"38400", 38400},
      {"  12", 12},
      {"-30", -30},
      {"+7", 7},
      {"007", 7},
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", -9223372036854775807LL - 1},
  };
  for (const auto& c : cases) {
    // No row expects 123, so a parser that returned true without storing its result would fail
    // here.
    long long value = 123;
    EXPECT_TRUE(ParseDecimal(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParseDecimalTest, NotNumbers) {
  const std::string cases[] = {
      "", "   ", "-", "+", "12a", "12 ", "1 2", "abc", "$1F", "1.5",
      "9223372036854775808", "-9223372036854775809", "99999999999999999999",
  };
  for (const auto& text : cases) {
    long long value = 123;
    EXPECT_FALSE(ParseDecimal(text, &value)) << text;
    EXPECT_EQ(value, 123) << "value must stay unchanged for " << text;
  }
}

}  // namespace
}  // namespace bront
