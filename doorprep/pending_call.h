// A call left pending in the door's folder: the door ran, but the update
// after it did not (the board stopped, or brontupd refused and kept the
// files). Its results are carried back before the next call is prepared,
// which would write over them.
#ifndef BRONT_DOORPREP_PENDING_CALL_H_
#define BRONT_DOORPREP_PENDING_CALL_H_

#include <string>

namespace bront {

class Console;

// Carries back the call pending in `door_dir` (if any) with brontupd's own
// update, into the board whose STATUS.DAT is in `status_dir`, and says so on
// standard error. kDone when none was pending or it is carried back now;
// doorprep_exit::kPendingCallKept when it could not be, its files kept.
int CarryBackPendingCall(const std::string& door_dir, const std::string& status_dir, Console& console);

}  // namespace bront

#endif  // BRONT_DOORPREP_PENDING_CALL_H_
