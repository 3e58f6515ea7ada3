// The arithmetic of the post-door update: the caller's growth during the door
// run goes into the day totals, and the door's counters into the TAG record.
#ifndef BRONT_POSTDOOR_DOOR_COUNTERS_H_
#define BRONT_POSTDOOR_DOOR_COUNTERS_H_

#include <string>

#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

// Adds (door value - TAG value) of posts, downloads and downloaded kilobytes to
// PostsToday, DownloadsToday (16-bit, wrapping) and DownloadKToday (real, not
// clipped; TAG's kilobytes rounded half away from zero first), then copies the
// door's Pending, MsgsPosted, DownloadCount, DownloadKTotal and Credit into the
// caller's Debits, Posts, Downloads, DownloadK and Credits. No other byte of
// either record changes.
void CarryDoorCounters(const QbbsUser& door_user, TagUser& caller, TagStatus& status);

// A real as the report shows it: rounded half away from zero, in decimal,
// exact for every magnitude a Real48 can hold.
std::string RoundedText(double value);

}  // namespace bront

#endif  // BRONT_POSTDOOR_DOOR_COUNTERS_H_
