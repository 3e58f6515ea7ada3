/*
 * Pins the calendar arithmetic with tables of worked dates. The cases gather where the rules
 * change: century years, two-digit and negative years, months outside 1 to 12, and packed words
 * whose parts are no real date.
 */
#include "formats/calendar.h"

#include <gtest/gtest.h>

namespace bront {
namespace {

TEST(IsLeapYearTest, CenturiesAndTwoDigitYears) {
  const struct {
    int16_t year;
    bool leap;
  } cases[] = {
      {1900, false}, {2000, true}, {96, true}, {1995, false}, {1996, true},
      {2100, false}, {0, false} /* 1900 */, {100, true} /* 2000 */, {-4, true} /* 1896 */, {-5, false} /* 1895 */,
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

// The leap day shows from month 3 on, so March differs between 1995 and 1996 while February's 31
// does not depend on the year.
TEST(DaysBeforeMonthTest, SumsTheMonthsBefore) {
  const struct {
    int month;
    int16_t year;
    int days;
  } cases[] = {
      {1, 1995, 0},    {0, 1995, 0},    {2, 1996, 31},   {3, 1995, 59},   {3, 1996, 60},
      {3, 1900, 59},   {3, 2000, 60},   {12, 1995, 334}, {12, 1996, 335}, {13, 1995, 365},
      {13, 1996, 366}, {-7, 1996, 0},
      // Months above 13 are taken as 12.
      {14, 1995, 334}, {200, 1996, 335},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysBeforeMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
  }
}

// For 94 the sum is 94 * 365 = 34310 plus 23 leap days (1904 to 1992), 34333, the same as for
// 1994. 1900 itself has no leap day, so 1 March 1904 is 1460 + 60.
TEST(DayNumberTest, DaysSinceFirstOfJanuary1900) {
  const struct {
    int month, day;
    int16_t year;
    int32_t days;
  } cases[] = {
      {1, 1, 1900, 0},
      {1, 1, 1901, 365},
      {3, 1, 1904, 1520},
      {1, 1, 94, 34333},
      {1, 1, 1994, 34333},
      {1, 1, 1990, 32872},  // beyond a signed 16-bit number
      {1, 1, 2000, 36524},
      {3, 1, 2000, 36584},
      {1, 1, 2001, 36890},
      {12, 31, 1999, 36523},
      {1, 1, -5, 0},        // 1895 after the addition
      {6, 15, -1000, 0},
      {0, 0, 1900, -1},     // the formula as it stands for a zero date
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.days) << c.month << "/" << c.day << "/" << c.year;
  }
}

// The leap days are 7945 through 32766 less 460 through 1899, which is 7485.
TEST(DayNumberTest, LateYearsStayPositive) {
  // 32767: 30867 whole years since 1900, with their leap days.
  EXPECT_EQ(DayNumber(1, 1, 32767), 30867 * 365 + 7485);
}

TEST(PackedTextTest, DateAndTimeTexts) {
  EXPECT_EQ(PackedDateText(0), "00-00-1900");
  EXPECT_EQ(PackedDateText(0xBC67), "03-07-1994");
  EXPECT_EQ(PackedDateText(0xFFFFBC67), "03-07-1994");  // high half ignored
  EXPECT_EQ(PackedDateText(0x1F98), "12-24-1915");     // 15 << 9 | 12 << 5 | 24
  // With every bit set the parts are 127, 15 and 31; month 15 is printed as it stands.
  EXPECT_EQ(PackedDateText(0xFFFF), "15-31-2027");
  EXPECT_EQ(PackedTimeText(0), "00:00:00");
  EXPECT_EQ(PackedTimeText(0x48A3), "09:05:06");
  EXPECT_EQ(PackedTimeText(0x123448A3), "09:05:06");
  EXPECT_EQ(PackedTimeText(0xBF7D), "23:59:58");
}

}  // namespace
}  // namespace bront
