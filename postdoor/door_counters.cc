#include "postdoor/door_counters.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bront {

void CarryDoorCounters(const QbbsUser& door_user, TagUser& caller, TagStatus& status) {
  const uint16_t posts = door_user.Get(QbbsUser::MsgsPosted);
  const uint16_t downloads = door_user.Get(QbbsUser::DownloadCount);
  const uint16_t download_k = door_user.Get(QbbsUser::DownloadKTotal);

  // Unsigned 16-bit arithmetic wraps modulo 65536, as TAG's words do.
  status.Set(TagStatus::PostsToday,
             static_cast<uint16_t>(status.Get(TagStatus::PostsToday) + posts - caller.Get(TagUser::Posts)));
  status.Set(TagStatus::DownloadsToday, static_cast<uint16_t>(status.Get(TagStatus::DownloadsToday) +
                                                              downloads - caller.Get(TagUser::Downloads)));
  // std::round rounds halves away from zero and stays exact for large reals.
  status.Set(TagStatus::DownloadKToday,
             status.Get(TagStatus::DownloadKToday) + download_k - std::round(caller.Get(TagUser::DownloadK)));

  caller.Set(TagUser::Debits, door_user.Get(QbbsUser::Pending));
  caller.Set(TagUser::Posts, posts);
  caller.Set(TagUser::Downloads, downloads);
  caller.Set(TagUser::DownloadK, static_cast<double>(download_k));
  caller.Set(TagUser::Credits, door_user.Get(QbbsUser::Credit));
}

std::string RoundedText(double value) {
  // Adding 0.0 turns a rounded -0 into 0.
  double rounded = std::round(value) + 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

}  // namespace bront
