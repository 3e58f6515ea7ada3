// Calendar arithmetic and date/time texts on TAG's packed dates and times.
#ifndef BRONT_FORMATS_CALENDAR_H_
#define BRONT_FORMATS_CALENDAR_H_

#include <cstdint>
#include <string>

namespace bront {

// A year below 1900 is a two-digit year: 1900 is added first.
bool IsLeapYear(int16_t year);

// Days of the months 1 .. month-1 of `year`; month 13 gives the whole year.
// A month of 0 or less counts as 1 and a month above 13 as 12, so the
// result is always a day count inside one year.
int DaysBeforeMonth(int month, int16_t year);

// Days from 1 January 1900 (day 0). Two-digit years are taken as 19xx;
// a year still before 1900 gives 0.
int32_t DayNumber(int month, int day, int16_t year);

// "MM-DD-YYYY" of the TagDate in the low 16 bits; the high 16 bits are ignored.
std::string PackedDateText(uint32_t packed);
// "HH:MM:SS" of the DosTime in the low 16 bits; the high 16 bits are ignored.
std::string PackedTimeText(uint32_t packed);

}  // namespace bront

#endif  // BRONT_FORMATS_CALENDAR_H_
