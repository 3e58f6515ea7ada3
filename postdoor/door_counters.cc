#include "postdoor/door_counters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bront {
namespace {

// The change of a 16-bit counter: 65535 -> 2 is +3, 10 -> 5 is -5.
int Change(uint16_t door, uint16_t given) { return static_cast<int16_t>(static_cast<uint16_t>(door - given)); }

// Unsigned 16-bit arithmetic wraps modulo 65536, as TAG's words do.
uint16_t Wrapped(uint16_t value, int change) { return static_cast<uint16_t>(value + change); }

uint16_t Kept(uint16_t value, int change) { return static_cast<uint16_t>(std::clamp(value + change, 0, 65535)); }

}  // namespace

DoorCounterValues DoorCounterValues::Of(const QbbsUser& user) {
  return {user.Get(QbbsUser::MsgsPosted), user.Get(QbbsUser::DownloadCount), user.Get(QbbsUser::DownloadKTotal),
          user.Get(QbbsUser::Credit), user.Get(QbbsUser::Pending)};
}

DoorCounterValues DoorCounterValues::Of(const DoorBase& base) {
  return {base.Get(DoorBase::MsgsPosted), base.Get(DoorBase::DownloadCount), base.Get(DoorBase::DownloadKTotal),
          base.Get(DoorBase::Credit), base.Get(DoorBase::Pending)};
}

void CarryDoorCounters(const DoorCounterValues& door, const DoorCounterValues& given, TagUser& caller,
                       TagStatus& status) {
  const int posts = Change(door.posts, given.posts);
  const int downloads = Change(door.downloads, given.downloads);
  const int download_k = Change(door.download_k, given.download_k);

  status.Set(TagStatus::PostsToday, Wrapped(status.Get(TagStatus::PostsToday), posts));
  status.Set(TagStatus::DownloadsToday, Wrapped(status.Get(TagStatus::DownloadsToday), downloads));
  status.Set(TagStatus::DownloadKToday, status.Get(TagStatus::DownloadKToday) + download_k);

  caller.Set(TagUser::Posts, Wrapped(caller.Get(TagUser::Posts), posts));
  caller.Set(TagUser::Downloads, Wrapped(caller.Get(TagUser::Downloads), downloads));
  // std::round rounds halves away from zero and stays exact for large reals;
  // the door's kilobytes are whole, so the caller's become whole too.
  caller.Set(TagUser::DownloadK, std::round(caller.Get(TagUser::DownloadK)) + download_k);
  caller.Set(TagUser::Credits, Kept(caller.Get(TagUser::Credits), Change(door.credit, given.credit)));
  caller.Set(TagUser::Debits, Kept(caller.Get(TagUser::Debits), Change(door.pending, given.pending)));
}

std::string RoundedText(double value) {
  // Adding 0.0 turns a rounded -0 into 0.
  double rounded = std::round(value) + 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

}  // namespace bront
