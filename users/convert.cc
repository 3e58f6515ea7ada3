#include "users/convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "formats/calendar.h"

namespace bront {
namespace {

// Days from 1 January 1600 to 1 January 1900, less the one day the date
// conversion adds back.
constexpr int32_t kDayCountBase = 109572;
constexpr uint16_t kCreditCap = 32000;
constexpr uint16_t kLocalScreenLength = 23;

constexpr uint8_t kAttrAlways = 0x34;
constexpr uint8_t kAttrUserNumberZero = 0x01;
constexpr uint8_t kAttrOption23 = 0x02;
constexpr uint8_t kAttrOption16 = 0x48;
constexpr uint8_t kAttrNotMale = 0x80;

struct VariantRules {
  bool auto_flag;
  bool credit_cap;
  bool mark_user_number_zero;
  bool local_screen_length;
};

VariantRules RulesOf(ConversionVariant variant) {
  switch (variant) {
    case ConversionVariant::kCaller:
      return {true, true, false, true};
    case ConversionVariant::kFullRebuild:
      return {false, false, true, false};
    case ConversionVariant::kCompareRebuild:
      return {true, true, true, false};
  }
  return {false, false, false, false};
}

// The last two digits of `value` (0 or more).
void PutTwoDigits(char* at, int value) {
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int n = 0; n < 100; ++n) {
      pairs[2 * n] = static_cast<char>('0' + n / 10);
      pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
    return pairs;
  }();
  std::memcpy(at, &kPairs[static_cast<size_t>(2 * (value % 100))], 2);
}

// "MM-DD-YYYY" without the century digits: "MM-DD-YY". Every part of a TAG
// date word has two digits (month < 16, day < 32, year 1900 .. 2027), so the
// text is made in place rather than cut out of the long form.
struct ShortDateText {
  explicit ShortDateText(uint16_t tag_date) {
    const TagDate date = TagDate::FromWord(tag_date);
    PutTwoDigits(&text[0], date.month);
    PutTwoDigits(&text[3], date.day);
    PutTwoDigits(&text[6], date.year % 100);
  }
  std::string_view view() const { return {text, sizeof text}; }
  char text[8] = {'0', '0', '-', '0', '0', '-', '0', '0'};
};

// "HH:MM" of a DOS time word (hour < 32, minute < 64: two digits each).
struct ShortTimeText {
  explicit ShortTimeText(uint16_t dos_time) {
    const DosTime time = DosTime::FromWord(dos_time);
    PutTwoDigits(&text[0], time.hour);
    PutTwoDigits(&text[3], time.minute);
  }
  std::string_view view() const { return {text, sizeof text}; }
  char text[5] = {'0', '0', ':', '0', '0'};
};

// A real rounded half away from zero; its low 16 bits, as the word fields keep them.
uint16_t LowWordOfRounded(double value) {
  if (!std::isfinite(value)) return 0;
  // Below 2^52 the whole part is exact as an integer and the part after the
  // point exact as a double: comparing that with a half rounds without a
  // call to round. From 2^52 up every double is a whole number.
  constexpr double kFractionsExact = 4503599627370496.0;
  if (std::fabs(value) < kFractionsExact) {
    int64_t whole = static_cast<int64_t>(value);  // toward zero
    const double fraction = value - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    if (fraction <= -0.5) --whole;
    // The low 16 bits of the integer (negatives too, in two's complement).
    return static_cast<uint16_t>(whole);
  }
  constexpr double kExactIntegers = 9007199254740992.0;
  if (std::fabs(value) < kExactIntegers) return static_cast<uint16_t>(static_cast<int64_t>(value));
  // Beyond 2^53 a double is its 53-bit significand times 2^power, power 1 or more.
  const DoubleParts parts = SplitNormal(value);
  if (parts.power >= 16) return 0;
  const uint16_t low = static_cast<uint16_t>(parts.significand << parts.power);
  return value < 0 ? static_cast<uint16_t>(-low) : low;
}

// The part of "City, State" before the first comma; nothing without a comma.
std::string_view CityOf(std::string_view city_state) {
  size_t comma = city_state.find(',');
  if (comma == std::string_view::npos) return {};
  return city_state.substr(0, comma);
}

}  // namespace

AutoFlagRule AutoFlagRule::FromStatus(const TagStatus& status) {
  AutoFlagRule rule;
  rule.letter = status.Get(TagStatus::AutoFlagLetter);
  rule.min_level = status.Get(TagStatus::AutoFlagMinLevel);
  for (int level = 0; level < kSecurityLevels; ++level) {
    rule.ratio[static_cast<size_t>(level)] = LevelRatio(status, level);
  }
  return rule;
}

int FlagBit(char letter) {
  if (letter < 'A' || letter > 'Z') return 0;
  return letter - 'A' + 1;
}

QbbsAccess AccessFromFlags(uint8_t level, const FlagSet& flags) {
  QbbsAccess access;
  access.level = level;
  // A letter's bit in TAG's set (character code - 64) is its QuickBBS flag
  // bit, so the letters A..Z are bits 1..26 of both; bit 0 is always set.
  uint8_t bytes[4];
  flags.ToBytes(bytes);
  constexpr uint32_t kLetterBits = 0x07FFFFFEu;
  const uint32_t all = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  const uint32_t qbbs = (all & kLetterBits) | 1u;
  for (size_t i = 0; i < 4; ++i) access.flags.bytes[i] = static_cast<uint8_t>(qbbs >> (8 * i));
  return access;
}

QbbsAccess AccessFromLetter(uint8_t level, char letter) {
  QbbsAccess access;
  access.level = level;
  access.flags.Add(0);
  access.flags.Add(FlagBit(letter));
  return access;
}

bool QualifiesForAutoFlag(const TagUser& user, const AutoFlagRule& rule) {
  if (rule.letter == '@') return false;
  const uint8_t level = user.Get(TagUser::SecLevel);
  if (level >= rule.min_level) return true;
  const uint64_t posts = std::max<uint16_t>(user.Get(TagUser::Posts), 1);
  const uint64_t calls = std::max<uint16_t>(user.Get(TagUser::Calls), 1);
  const uint64_t threshold = rule.ratio[level];
  if (calls * 10 <= threshold * posts) return true;
  return user.Get(TagUser::Options).Has(1);
}

ConvertedUser ConvertUser(TagUser& tag, ConversionVariant variant, const AutoFlagRule& rule,
                          int32_t connect_rate) {
  // The texts are looked at in place (View), not copied out, as this runs
  // for every user of a rebuild.
  const VariantRules rules = RulesOf(variant);
  ConvertedUser out;
  QbbsUser& q = out.user;

  out.alias.Set(AliasEntry::Name, tag.View(TagUser::Handle));
  q.Set(QbbsUser::Name, tag.View(TagUser::RealName));
  q.Set(QbbsUser::City, CityOf(tag.View(TagUser::CityState)));
  q.Set(QbbsUser::Password, tag.View(TagUser::Password));
  q.Set(QbbsUser::DataPhone, tag.View(TagUser::DataPhone));
  q.Set(QbbsUser::HomePhone, tag.View(TagUser::HomePhone));
  q.Set(QbbsUser::LastDate, ShortDateText(tag.Get(TagUser::LastOnDate)).view());
  q.Set(QbbsUser::LastTime, ShortTimeText(tag.Get(TagUser::LastOnTime)).view());

  const OptionSet options = tag.Get(TagUser::Options);
  uint8_t attributes = kAttrAlways;
  if (rules.mark_user_number_zero && tag.Get(TagUser::UserNumber) == 0) attributes |= kAttrUserNumberZero;
  if (options.Has(23)) attributes |= kAttrOption23;
  if (options.Has(16)) attributes |= kAttrOption16;
  if (tag.Get(TagUser::Gender) != 'M') attributes |= kAttrNotMale;
  q.Set(QbbsUser::Attributes, attributes);

  if (rules.auto_flag && QualifiesForAutoFlag(tag, rule)) {
    FlagSet flags = tag.Get(TagUser::AccessFlags);
    flags.Add(rule.letter);
    tag.Set(TagUser::AccessFlags, flags);
  }
  const uint8_t level = tag.Get(TagUser::SecLevel);
  q.Set(QbbsUser::Flags, AccessFromFlags(level, tag.Get(TagUser::AccessFlags)).flags);

  uint16_t credit = tag.Get(TagUser::Credits);
  if (rules.credit_cap && credit > kCreditCap) credit = kCreditCap;
  q.Set(QbbsUser::Credit, credit);
  q.Set(QbbsUser::Pending, tag.Get(TagUser::Debits));
  q.Set(QbbsUser::MsgsPosted, tag.Get(TagUser::Posts));
  q.Set(QbbsUser::Word130, 0);
  q.Set(QbbsUser::SecurityLevel, level);
  q.Set(QbbsUser::TimesCalled, tag.Get(TagUser::Calls));
  q.Set(QbbsUser::UploadCount, tag.Get(TagUser::Uploads));
  q.Set(QbbsUser::DownloadCount, tag.Get(TagUser::Downloads));
  q.Set(QbbsUser::UploadKTotal, LowWordOfRounded(tag.Get(TagUser::UploadK)));
  q.Set(QbbsUser::DownloadKTotal, LowWordOfRounded(tag.Get(TagUser::DownloadK)));
  q.Set(QbbsUser::TodayK, 0);
  q.Set(QbbsUser::Elapsed, tag.Get(TagUser::MinutesUsed));

  uint16_t screen_length = tag.Get(TagUser::ScreenLines);
  if (rules.local_screen_length && connect_rate <= 0) screen_length = kLocalScreenLength;
  q.Set(QbbsUser::ScreenLength, screen_length);
  q.Set(QbbsUser::Word150, 0);
  q.Set(QbbsUser::OwnNumber, static_cast<uint16_t>(tag.Get(TagUser::UserNumber)));

  const TagDate date = TagDate::FromWord(tag.Get(TagUser::Date492));
  q.Set(QbbsUser::DateDayCount,
        DayNumber(date.month, date.day + 1, static_cast<int16_t>(date.year)) + kDayCountBase);
  return out;
}

}  // namespace bront
