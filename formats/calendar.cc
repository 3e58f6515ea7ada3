/*
 * Turns dates into day counts and packed words into texts. Years go through FullYear first, so the
 * leap-year rule and the day count agree on what a two-digit year means. The texts print the
 * decoded parts as they are, without checking that such a date exists.
 */
#include "formats/calendar.h"

#include <algorithm>

#include "formats/encodings.h"

namespace bront {

namespace {

int FullYear(int16_t year) { return year < 1900 ? year + 1900 : year; }

// Leap years among 1 .. year (year >= 1).
int64_t LeapYearsThrough(int64_t year) { return year / 4 - year / 100 + year / 400; }

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

bool IsLeapYear(int16_t year) {
  const int y = FullYear(year);
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int DaysBeforeMonth(int month, int16_t year) {
  // Days of the months before each month of a year that is not a leap year.
  static constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  // The table has an entry for 13, but a larger month is taken as 12: 14 gives 334 in a common
  // year, not 365.
  if (month > 13) month = 12;
  month = std::max(month, 1);
  int days = kDaysBefore[month - 1];
  if (month > 2 && IsLeapYear(year)) ++days;
  return days;
}

int32_t DayNumber(int month, int day, int16_t year) {
  const int y = FullYear(year);
  if (y < 1900) return 0;
  const int64_t whole_years = y - 1900;
  // Leap years from 1900 to y - 1. For 2000 that is 484 - 460 = 24, so 1 January 2000 is 100 * 365
  // + 24 = 36524.
  const int64_t leap_years = LeapYearsThrough(y - 1) - LeapYearsThrough(1899);
  const int64_t days = whole_years * 365 + leap_years + DaysBeforeMonth(month, year) + day - 1;
  return static_cast<int32_t>(days);
}

std::string PackedDateText(uint32_t packed) {
  const TagDate date = TagDate::FromWord(static_cast<uint16_t>(packed));
  return TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + std::to_string(date.year);
}

std::string PackedTimeText(uint32_t packed) {
  const DosTime time = DosTime::FromWord(static_cast<uint16_t>(packed));
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

}  // namespace bront
