#include "postdoor/door_counters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "formats/encodings.h"

namespace bront {
namespace {

// The change of a 16-bit counter: 65535 -> 2 is +3, 10 -> 5 is -5.
int Change(uint16_t door, uint16_t given) { return static_cast<int16_t>(static_cast<uint16_t>(door - given)); }

// A counter never leaves its field: a word stays within 0..65535 (a door
// that takes more than there is leaves 0, not 65532), a real stays at 0 or
// above; Real48 keeps a value beyond its largest as that largest.
uint16_t Kept(uint16_t value, int change) { return static_cast<uint16_t>(std::clamp(value + change, 0, 65535)); }
double Kept(double value, int change) { return std::max(value + change, 0.0); }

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

  status.Set(TagStatus::PostsToday, Kept(status.Get(TagStatus::PostsToday), posts));
  status.Set(TagStatus::DownloadsToday, Kept(status.Get(TagStatus::DownloadsToday), downloads));
  status.Set(TagStatus::DownloadKToday, Kept(status.Get(TagStatus::DownloadKToday), download_k));

  caller.Set(TagUser::Posts, Kept(caller.Get(TagUser::Posts), posts));
  caller.Set(TagUser::Downloads, Kept(caller.Get(TagUser::Downloads), downloads));
  // The fraction the door never saw stays: a call that changed nothing
  // leaves 100000.5 as it was.
  caller.Set(TagUser::DownloadK, Kept(caller.Get(TagUser::DownloadK), download_k));
  caller.Set(TagUser::Credits, Kept(caller.Get(TagUser::Credits), Change(door.credit, given.credit)));
  caller.Set(TagUser::Debits, Kept(caller.Get(TagUser::Debits), Change(door.pending, given.pending)));
}

std::string RoundedText(double value) {
  // Adding 0.0 turns a rounded -0 into 0.
  double rounded = RoundToWhole(value) + 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

}  // namespace bront
