// The wall clock, behind an interface so that tests can fix the time.
#ifndef BRONT_PLATFORM_CLOCK_H_
#define BRONT_PLATFORM_CLOCK_H_

namespace bront {

struct LocalDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The host's local time.
class SystemClock : public Clock {
 public:
  LocalDateTime Now() const override;
};

// Always the same moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime t) : t_(t) {}
  LocalDateTime Now() const override { return t_; }

 private:
  LocalDateTime t_;
};

}  // namespace bront

#endif  // BRONT_PLATFORM_CLOCK_H_
