// The arithmetic of the post-door update: what the caller did in the door is
// the door's value of each counter less the value the door was given, and
// that change is added to the caller's TAG record as it stands now and to the
// day totals.
#ifndef BRONT_POSTDOOR_DOOR_COUNTERS_H_
#define BRONT_POSTDOOR_DOOR_COUNTERS_H_

#include <cstdint>
#include <string>

#include "formats/door_base.h"
#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

// The five counters of the door's user record, as 16-bit words.
struct DoorCounterValues {
  uint16_t posts = 0;       // MsgsPosted
  uint16_t downloads = 0;   // DownloadCount
  uint16_t download_k = 0;  // DownloadKTotal
  uint16_t credit = 0;      // Credit
  uint16_t pending = 0;     // Pending

  static DoorCounterValues Of(const QbbsUser& user);
  static DoorCounterValues Of(const DoorBase& base);
};

// For each counter the change d = door - given, read as a signed 16-bit
// number (so that a counter that wrapped inside the door counts as growth):
// PostsToday, DownloadsToday and DownloadKToday, and the caller's Posts,
// Downloads, DownloadK, Credits and Debits, each grow by d from the value
// they hold (a real keeps its fraction), and each stays within its field:
// 0..65535 for the words, 0 and above for the reals. No other byte of
// either record changes.
void CarryDoorCounters(const DoorCounterValues& door, const DoorCounterValues& given, TagUser& caller,
                       TagStatus& status);

// A real as the report shows it: rounded half away from zero, in decimal,
// exact for every magnitude a Real48 can hold.
std::string RoundedText(double value);

}  // namespace bront

#endif  // BRONT_POSTDOOR_DOOR_COUNTERS_H_
