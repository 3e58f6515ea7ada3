/*
 * Checks the system clock against a calendar computation that does not use localtime_r, and the
 * fixed clock against the moment it was given.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

// The calendar date and time of `t` in UTC, worked out without the C library.
LocalDateTime UtcOf(time_t t) {
  using namespace std::chrono;
  sys_seconds seconds{std::chrono::seconds(t)};
  // Rounds down to midnight, so the remainder below is a time within that day.
  sys_days day = floor<days>(seconds);
  year_month_day date{day};
  hh_mm_ss<std::chrono::seconds> time{seconds - day};
  return LocalDateTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                       static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
                       static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

bool Same(const LocalDateTime& a, const LocalDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

TEST(SystemClock, GivesTheLocalCalendarTime) {
  time_t before, after;
  LocalDateTime now;
  {
    // With the zone set to UTC, local time can be compared with UtcOf. tzset makes the C library
    // take up the changed variable.
    testing::ScopedEnv tz("TZ", "UTC");
    tzset();
    before = time(nullptr);
    now = SystemClock().Now();
    after = time(nullptr);
  }
  // The override ended with the block, so the library must read the zone again.
  tzset();
  // The second may turn between the calls, so Now may match the reading before or after it.
  EXPECT_TRUE(Same(now, UtcOf(before)) || Same(now, UtcOf(after)))
      << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":" << now.minute;
}

TEST(FixedClock, AlwaysTheSameMoment) {
  FixedClock clock({1994, 7, 12, 23, 59, 58});
  EXPECT_TRUE(Same(clock.Now(), LocalDateTime{1994, 7, 12, 23, 59, 58}));
  // Asking twice would expose a clock that advances with each call.
  EXPECT_TRUE(Same(clock.Now(), LocalDateTime{1994, 7, 12, 23, 59, 58}));
}

}  // namespace
}  // namespace bront
