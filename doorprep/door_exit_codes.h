// brontel's exit codes, in one place.
#ifndef BRONT_DOORPREP_DOOR_EXIT_CODES_H_
#define BRONT_DOORPREP_DOOR_EXIT_CODES_H_

namespace bront::doorprep_exit {

inline constexpr int kDone = 0;
// QUICKCFG.DAT missing or unreadable, or USER.LST cannot be located.
inline constexpr int kNoConfigOrUserList = 1;
inline constexpr int kNoStatus = 2;
// STATUS.DAT or the caller's USER.LST record cannot be read.
inline constexpr int kCannotRead = 3;
// The current directory lies on no drive of the drive table.
inline constexpr int kNoCurrentDrive = 4;
// A file for the door could not be written, even after its retries.
inline constexpr int kWriteFailed = 5;
inline constexpr int kSilverXpress = 200;
inline constexpr int kBadConnectRate = 203;
// A call left pending in the door's folder, or an update another node left
// part way, could not be carried back or taken back; its
// files are kept. A number no other program here ends with.
inline constexpr int kPendingCallKept = 212;

}  // namespace bront::doorprep_exit

#endif  // BRONT_DOORPREP_DOOR_EXIT_CODES_H_
