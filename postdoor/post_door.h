// brontupd: after the door, carries the caller's counters from EXITINFO.BBS
// back into USERS.BBS, the caller's USER.LST record and the day totals of
// STATUS.DAT. The door's change of each counter is taken against the values
// brontel gave it (its DOORBASE.DAT) and added to the records as they stand.
// EXITINFO.BBS is deleted only once both TAG records are written, and a write
// that fails puts back what it wrote, so that a run that stops early can
// simply be run again.
#ifndef BRONT_POSTDOOR_POST_DOOR_H_
#define BRONT_POSTDOOR_POST_DOOR_H_

#include <string>
#include <vector>

namespace bront {

class Console;

namespace post_door_exit {
inline constexpr int kDone = 0;
inline constexpr int kStatusMissing = 201;        // no STATUS.DAT in the status directory
inline constexpr int kUserListMissing = 202;      // USER.LST not found
inline constexpr int kExitInfoMissing = 203;      // no EXITINFO.BBS in the door directory
inline constexpr int kUserListLocked = 204;       // USER.LST held by another node for 10 attempts
inline constexpr int kWriteFailed = 205;          // USER.LST or STATUS.DAT not written in 11 attempts
inline constexpr int kExitInfoUnreadable = 206;   // EXITINFO.BBS shorter than its record or unreadable
inline constexpr int kStatusUnreadable = 207;     // STATUS.DAT held too long, short or unreadable
inline constexpr int kCallerNotInUserList = 208;  // the exit record names no caller record of USER.LST
inline constexpr int kNoCurrentDrive = 209;       // a relative directory, but no drive holds the current one
inline constexpr int kExitInfoOfNobody = 210;     // the exit record's user is not the caller of its record
}  // namespace post_door_exit

// Carries one call back: the results the door left in `door_dir`'s
// EXITINFO.BBS (and brontel's DOORBASE.DAT beside it) go into USERS.BBS, the
// caller's USER.LST record and STATUS.DAT in `status_dir`, and the call's
// files are deleted. Both directories are DOS folders ending in a backslash,
// relative ones taken from the current directory. The report and any
// refusal are shown on `console`; returns one of post_door_exit (kDone once
// the call is carried back, kExitInfoMissing when there is no call to carry
// back). The one place the update is made: brontupd runs it after the door,
// and another program may run it for a call left pending.
int CarryBackCall(const std::string& door_dir, const std::string& status_dir, Console& console);

// What an update killed part way on any node left beside STATUS.DAT in
// `status_dir`: its journal rolled back (or, if it had stood, finished)
// under the same locks the update takes, the way CarryBackCall does before
// it reads anything. For a program about to read or write the caller's
// records that carries no call back itself; `door_dir` is its QUICKCFG.DAT's
// folder (which gives USERS.BBS). kDone when nothing was left or it is dealt
// with now, otherwise the refusal's post_door_exit code, shown on `console`.
int RecoverLeftUpdates(const std::string& door_dir, const std::string& status_dir, Console& console);

// True when `door_dir` holds a call the door finished and no update carried
// back yet: an EXITINFO.BBS with brontel's note DOORBASE.DAT beside it (an
// update that stands renames EXITINFO.BBS away in one step, so the two
// together are a call not carried back). A DOORBASE.DAT that is no such note, or
// cannot be read, makes no pending call. An update cut short before it stood
// leaves both (its journal is rolled back by the next update), one cut short
// after leaves neither. brontel carries such a call back before it prepares
// the next one, which would write over it.
bool HasPendingCall(const std::string& door_dir);

// Runs the update with the program's positional parameters (door directory,
// STATUS.DAT directory; missing ones are empty, further ones ignored) and
// returns the exit code.
int RunPostDoor(const std::vector<std::string>& args, Console& console);

}  // namespace bront

#endif  // BRONT_POSTDOOR_POST_DOOR_H_
