#include "platform/clock.h"

#include <time.h>

#include <algorithm>

namespace bront {

LocalDateTime SystemClock::Now() const {
  time_t now = time(nullptr);
  struct tm local {};
  LocalDateTime result;
  if (localtime_r(&now, &local) == nullptr) return result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = std::min(local.tm_sec, 59);  // a leap second stays inside a DOS clock's range
  return result;
}

}  // namespace bront
