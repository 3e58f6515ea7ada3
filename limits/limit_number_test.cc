/*
 * Runs ParseLimitNumber over a table of texts, each with the expected verdict and, for a valid
 * one, the number. The same test body serves both kinds, so a new rule of the syntax needs only a
 * new row.
 */
#include "limits/limit_number.h"

#include <gtest/gtest.h>

#include <string>

namespace bront {
namespace {

struct NumberCase {
  std::string text;
  bool valid;
  int32_t value;  // when valid
};

class LimitNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LimitNumberTest, ReadsAsTheEditorDoes) {
  const NumberCase& c = GetParam();
  // A marker that no valid row expects: finding it again after a failed parse proves that the
  // output was left untouched.
  int32_t value = -777;
  EXPECT_EQ(ParseLimitNumber(c.text, &value), c.valid) << '"' << c.text << '"';
  EXPECT_EQ(value, c.valid ? c.value : -777) << '"' << c.text << '"';
}

// The digits 2147483648 pass the magnitude check with either sign, and only the final check tells
// the valid negative from the invalid positive. The 23-digit text is refused inside the loop,
// before the 64-bit magnitude could overflow. "$FFFFFFFF" must fail and not wrap to -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitNumberTest,
    ::testing::Values(
        NumberCase{"10", true, 10}, NumberCase{"0", true, 0}, NumberCase{"   42", true, 42},
        NumberCase{"+7", true, 7}, NumberCase{"-5", true, -5}, NumberCase{"  -5", true, -5},
        NumberCase{"007", true, 7}, NumberCase{"$FF", true, 255}, NumberCase{"$ff", true, 255},
        NumberCase{"$7FFF", true, 32767}, NumberCase{"-$10", true, -16}, NumberCase{"99999", true, 99999},
        NumberCase{"2147483647", true, 2147483647}, NumberCase{"-2147483648", true, INT32_MIN},
        NumberCase{"$7FFFFFFF", true, 2147483647},
        // Not numbers: empty, blanks only, a sign or $ alone, anything after the digits.
        NumberCase{"", false, 0}, NumberCase{"   ", false, 0}, NumberCase{"-", false, 0},
        NumberCase{"+", false, 0}, NumberCase{"$", false, 0}, NumberCase{"10 ", false, 0},
        NumberCase{"10x", false, 0}, NumberCase{"1 0", false, 0}, NumberCase{"abc", false, 0},
        NumberCase{"$G1", false, 0}, NumberCase{"FF", false, 0}, NumberCase{"--5", false, 0},
        NumberCase{"+-5", false, 0}, NumberCase{"$-5", false, 0}, NumberCase{"1.5", false, 0},
        NumberCase{"\t5", false, 0},
        // Outside the signed 32-bit range.
        NumberCase{"2147483648", false, 0}, NumberCase{"-2147483649", false, 0},
        NumberCase{"$80000000", false, 0}, NumberCase{"$FFFFFFFF", false, 0},
        NumberCase{"99999999999999999999999", false, 0}));

}  // namespace
}  // namespace bront
