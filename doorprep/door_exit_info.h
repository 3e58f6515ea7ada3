// The EXITINFO.BBS record brontel hands to the door for the caller.
#ifndef BRONT_DOORPREP_DOOR_EXIT_INFO_H_
#define BRONT_DOORPREP_DOOR_EXIT_INFO_H_

#include <cstdint>
#include <string>

#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/slk_table.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/clock.h"

namespace bront {

// The download limit when SLK.DAT is absent.
inline constexpr int16_t kDefaultDownloadLimitK = 200;

struct ExitInfoInputs {
  const TagStatus* status = nullptr;
  const TagUser* caller = nullptr;  // the caller's USER.LST record
  const QbbsUser* user = nullptr;   // its conversion
  int32_t connect_rate = 0;
  uint16_t time_limit = 2;
  const SlkTable* limits = nullptr;  // nothing when SLK.DAT was not read
  LocalDateTime now;
};

// "HH:MM" of the clock.
std::string LoginTimeText(const LocalDateTime& now);
// "MM/DD/YY" of the clock: month, day and the last two digits of the year.
std::string LoginDateText(const LocalDateTime& now);

// The record built from zeros with every field the door reads.
ExitInfo BuildExitInfo(const ExitInfoInputs& in);

}  // namespace bront

#endif  // BRONT_DOORPREP_DOOR_EXIT_INFO_H_
