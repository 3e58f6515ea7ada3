/*
 * Fills the door's exit record from the status record, the caller's own record, its converted form
 * and the clock. BuildExitInfo reads through status, caller and user without a check, so all three
 * must be set; only the limits table may be null.
 */
#include "doorprep/door_exit_info.h"

#include <algorithm>

namespace bront {
namespace {

constexpr int32_t kCreditCap = 32000;
constexpr uint16_t kWord447 = 32;
constexpr uint8_t kByte454 = 1;

std::string TwoDigits(int value) {
  // The added 100 brings a negative remainder back into 0..99: -1 gives 99, while 2109 gives 9 and
  // so "09".
  const int v = ((value % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

std::string LoginTimeText(const LocalDateTime& now) { return TwoDigits(now.hour) + ":" + TwoDigits(now.minute); }

std::string LoginDateText(const LocalDateTime& now) {
  return TwoDigits(now.month) + "/" + TwoDigits(now.day) + "/" + TwoDigits(now.year);
}

ExitInfo BuildExitInfo(const ExitInfoInputs& in) {
  const TagStatus& status = *in.status;
  const TagUser& caller = *in.caller;
  ExitInfo info;
  // Only the low 16 bits are kept: 115200 goes in as 49664.
  info.Set(ExitInfo::BaudRate, static_cast<uint16_t>(in.connect_rate));
  info.Set(ExitInfo::Long2, status.Get(TagStatus::CallCount));
  info.Set(ExitInfo::LastCallerName, status.Get(TagStatus::LastCaller));
  info.Set(ExitInfo::LogStartDate, status.Get(TagStatus::StartDate));
  SetExitUser(info, *in.user);
  info.Set(ExitInfo::LoginTime, LoginTimeText(in.now));
  info.Set(ExitInfo::LoginDate, LoginDateText(in.now));
  info.Set(ExitInfo::TimeLimit, in.time_limit);
  const uint8_t level = caller.Get(TagUser::SecLevel);
  info.Set(ExitInfo::LoginLevel, level);
  info.Set(ExitInfo::CreditLimit, std::min<int32_t>(caller.Get(TagUser::Credits), kCreditCap));
  // Counts from zero, so user number 0 gives -1, bytes FF FF.
  info.Set(ExitInfo::UserIndex, static_cast<int16_t>(caller.Get(TagUser::UserNumber) - 1));
  info.Set(ExitInfo::Word447, kWord447);
  info.Set(ExitInfo::Byte454, kByte454);
  const int16_t limit = in.limits != nullptr ? in.limits->Limit(level) : kDefaultDownloadLimitK;
  info.Set(ExitInfo::DownloadLimitK, static_cast<uint16_t>(limit));
  info.Set(ExitInfo::MenuName, "MESSAGE");
  return info;
}

}  // namespace bront
