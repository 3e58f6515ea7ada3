#include "display/macros.h"

#include <algorithm>
#include <cstdint>

#include "formats/calendar.h"
#include "formats/encodings.h"
#include "formats/set_text.h"
#include "platform/clock.h"
#include "services/text.h"

namespace bront {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The digits are put after the "0", not the "0" before them: inserting at the
// front trips a wrong -Wrestrict of GCC 12 at -O3.
std::string TwoDigits(int n) {
  std::string text = n >= 0 && n < 10 ? "0" : "";
  text += std::to_string(n);
  return text;
}

// Replaces the code of `length` characters at `at` by `value`: the value is
// inserted after the code and cut at 255 characters before the code is
// deleted, so a text that was full loses its tail to the value and ends
// `length` characters short of 255. A code cut short by the end of the text
// loses only the characters it has.
void Replace(std::string& text, size_t at, size_t length, std::string_view value) {
  size_t code_length = std::min(length, text.size() - at);
  text.insert(at + code_length, value);
  if (text.size() > kCodedTextLimit) text.resize(kCodedTextLimit);
  text.erase(at, code_length);
}

struct Moment {
  std::string today;  // MM/DD/YYYY
  std::string now;    // HH:MM:SS
  int hour = 0;
};

Moment TakeMoment(const Clock& clock) {
  LocalDateTime t = clock.Now();
  return Moment{TwoDigits(t.month) + "/" + TwoDigits(t.day) + "/" + std::to_string(t.year),
                TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second), t.hour};
}

std::string Number(long long n) { return Decimal(n); }

std::string FirstName(const TagUser& user) {
  std::string real_name = user.Get(TagUser::RealName);
  size_t blank = real_name.find(' ');
  if (blank == std::string::npos) return "";
  return NameCase(real_name).substr(0, blank + 1);
}

std::string ThreeCharUserValue(char c, const TagUser& u) {
  switch (c) {
    case 'A': return u.Get(TagUser::String256);
    case 'B': return u.Get(TagUser::String297);
    case 'C': return u.Get(TagUser::String338);
    case 'D': return PackedDateText(u.Get(TagUser::Date379));
    case 'E': return PackedDateText(u.Get(TagUser::Date381));
    case 'J': return std::string(1, u.Get(TagUser::Char391));
    case 'K': return std::string(1, u.Get(TagUser::Char392));
    case 'L': return std::string(1, u.Get(TagUser::Char393));
    case 'M': return std::string(1, u.Get(TagUser::Char394));
    case 'N': return u.Get(TagUser::HomePhone);
    default: return "";
  }
}

std::string UserValue(char c, const TagUser& u) {
  switch (c) {
    case 'A': return NameCase(u.Get(TagUser::String74));
    case 'B': return Number(u.Get(TagUser::Word480));
    case 'C': return NameCase(u.Get(TagUser::CityState));
    case 'D': return Number(u.Get(TagUser::Byte498));
    case 'E': return SetText24(u.Get(TagUser::Options));
    case 'F': return LetterSetText(u.Get(TagUser::AccessFlags));
    case 'G': return PackedDateText(u.Get(TagUser::Date492));
    case 'H': return Number(u.Get(TagUser::Byte499));
    case 'I': return Number(u.Get(TagUser::Word578));
    case 'J': return NameCase(u.Get(TagUser::Handle));
    case 'K': return NameCase(u.Get(TagUser::String167));
    case 'L': return PackedDateText(u.Get(TagUser::LastOnDate)) + " " + PackedTimeText(u.Get(TagUser::LastOnTime));
    case 'N': return PackedDateText(u.Get(TagUser::Date516));
    case 'O': return PackedDateText(u.Get(TagUser::Date518));
    case 'P': return u.Get(TagUser::HomePhone);
    case 'R': return NameCase(u.Get(TagUser::RealName));
    case 'S': return Number(u.Get(TagUser::SecLevel));
    case 'T': return u.Get(TagUser::String105);
    case 'U': return FirstName(u);
    case 'V': return u.Get(TagUser::DataPhone);
    case 'X': return Number(u.Get(TagUser::ScreenLines)) + "X" + Number(u.Get(TagUser::Byte500));
    case 'Z': return u.Get(TagUser::String232);
    case '1': return Number(u.Get(TagUser::Downloads));
    case '2': return NumText(u.Get(TagUser::DownloadK));
    case '3': return Number(u.Get(TagUser::Uploads));
    case '4': return NumText(u.Get(TagUser::UploadK));
    case '5': return Number(u.Get(TagUser::Calls));
    case '6': return NumText(u.Get(TagUser::Real446));
    case '7': return Number(u.Get(TagUser::Byte502));
    case '8': return Number(u.Get(TagUser::MinutesUsed));
    case '#': return Number(u.Get(TagUser::UserNumber));
    // The money pair: credits, then debits.
    case '$': return Number(u.Get(TagUser::Credits)) + "/" + Number(u.Get(TagUser::Debits));
    case '^': return Number(u.Get(TagUser::Word488));
    case '@': return Number(u.Get(TagUser::Word490));
    default: return "";
  }
}

// The minutes of word 3583 against the minutes of the hours gone today, in
// percent. In the first hour of the day no hour has gone: 0.
std::string UsagePercent(const TagStatus& s, int hour) {
  if (hour <= 0) return "0";
  double minutes = s.Get(TagStatus::Word3583);
  return NumText(minutes / (hour * 60.0) * 100.0);
}

std::string AddressText(const NetAddress& a) {
  auto part = [](int16_t n) { return Number(static_cast<uint16_t>(n)); };
  return part(a.zone) + ":" + part(a.net) + "/" + part(a.node) + "." + part(a.point);
}

std::string SystemValue(char c, const TagStatus& s, const Moment& m) {
  switch (c) {
    case 'A': return s.Get(TagStatus::PathA);
    case 'B': return s.Get(TagStatus::SystemName);
    case 'C': return s.Get(TagStatus::LastCaller);
    case 'D': return m.today;
    case 'E': return Number(s.Get(TagStatus::Word3603));
    case 'G': return s.Get(TagStatus::PathD);
    case 'H': return Number(s.Get(TagStatus::Word3605));
    case 'I': return AddressText(s.Get(TagStatus::MainAddress));
    case 'N': return NumText(s.Get(TagStatus::Real3545));
    case 'P': return s.Get(TagStatus::String341);
    case 'S': return NameCase(s.Get(TagStatus::SysopName));
    case 'T': return m.now;
    case 'U': return s.Get(TagStatus::PathC);
    case 'V': return s.Get(TagStatus::String1004);
    case 'X': return Number(s.Get(TagStatus::Word3581));
    case 'Z': return s.Get(TagStatus::String987);
    case '1': return Number(s.Get(TagStatus::Byte856));
    case '2': return Number(s.Get(TagStatus::Byte857));
    case '3': return NumText(s.Get(TagStatus::Real3551));
    case '4': return NumText(s.Get(TagStatus::DownloadKToday));
    case '5': return Number(s.Get(TagStatus::CallCount));
    case '6': return Number(s.Get(TagStatus::PostsToday));
    case '7': return Number(s.Get(TagStatus::Word3589));
    case '8': return Number(s.Get(TagStatus::Word3591));
    case '9': return Number(s.Get(TagStatus::Word3593));
    case '0': return Number(s.Get(TagStatus::DownloadsToday));
    case '#': return Number(s.Get(TagStatus::NodeNumber));
    case '%': return UsagePercent(s, m.hour);
    case '!': return m.today + " " + m.now;
    default: return "";
  }
}

// The character at `i`, upper-cased; 0 past the end.
char UpperAt(const std::string& text, size_t i) { return i < text.size() ? Upper(text[i]) : 0; }

void ExpandUserAndSystemCodes(std::string& text, const TagUser& user, const TagStatus& status,
                              const Moment& moment) {
  // The value replaces the code and the scan goes on after its first character.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kUserCode) {
      char c = UpperAt(text, i + 1);
      if (c == 'Y') {
        Replace(text, i, 3, ThreeCharUserValue(UpperAt(text, i + 2), user));
      } else {
        Replace(text, i, 2, i + 1 < text.size() ? UserValue(c, user) : "");
      }
    } else if (text[i] == kSystemCode) {
      Replace(text, i, 2, i + 1 < text.size() ? SystemValue(UpperAt(text, i + 1), status, moment) : "");
    }
  }
}

// The two characters after a column code as a number; 0 when they are not one.
long long ColumnTarget(const std::string& text, size_t code_at) {
  long long target = 0;
  if (!ParseDecimal(std::string_view(text).substr(code_at + 1, 2), &target)) return 0;
  return target;
}

void ExpandColumnCodes(std::string& text) {
  long long column = 0;  // visible characters so far
  size_t i = 0;
  // The last character is never looked at, so a column code there stays.
  while (i + 1 < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == kColumnCode) {
      long long blanks = ColumnTarget(text, i) - column - 1;
      Replace(text, i, 3, blanks >= 1 ? std::string(static_cast<size_t>(blanks), ' ') : "");
      continue;  // the character now at i is counted like any other
    }
    if (c >= 32) {
      ++column;
    } else if (c == kUserCode) {
      column -= UpperAt(text, i + 1) == 'Y' ? 3 : 2;
    } else if (c == kSystemCode) {
      column -= 2;
    } else {
      --column;
    }
    ++i;
  }
}

}  // namespace

std::string NameCase(std::string_view text) {
  std::string out(text);
  for (size_t j = 1; j < out.size(); ++j) {
    char before = out[j - 1];
    uint8_t c = static_cast<uint8_t>(out[j]);
    bool word_start = before == '.' || before == ' ' || before == '/' || before == '\\';
    if (word_start) {
      if (c > 32) out[j] = Upper(out[j]);
    } else if (c >= 'A' && c <= 'Z') {
      out[j] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string ExpandMacros(std::string_view text, const TagUser& user, const TagStatus& status, const Clock& clock) {
  Moment moment = TakeMoment(clock);
  std::string expanded(text.substr(0, kCodedTextLimit));
  ExpandUserAndSystemCodes(expanded, user, status, moment);
  ExpandColumnCodes(expanded);
  return expanded;
}

}  // namespace bront
