// Whole-file rebuilds of the QuickBBS users files from TAG's USER.LST.
//
// Positions: TAG user u (USER.LST records 1 .. N-1) is USERS.BBS record u-1
// and ALIAS.BBS entry u; ALIAS.BBS entry 0 is the placeholder "EMPTYRECORD".
// Both rebuilds make one pass over USER.LST, reading a run of records at a
// time (RecordRunReader). A USER.LST record that cannot be read with its run
// and a USERS.BBS or ALIAS.BBS write are tried again at once on an I/O
// error, up to kRetryAttempts in all; then the pass goes on with the
// next user and the failure is counted in the report. USERS.BBS is written in
// place, never cut: records past the last user keep their old contents.
#ifndef BRONT_USERS_SYNC_H_
#define BRONT_USERS_SYNC_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/dos_file.h"

namespace bront {

class Console;
class OutputEngine;

inline constexpr std::string_view kUsersFileName = "USERS.BBS";
inline constexpr std::string_view kAliasFileName = "ALIAS.BBS";
// ALIAS.BBS entry 0 after a rebuild of both users files.
inline constexpr std::string_view kRebuiltAliasPlaceholder = "EMPTYRECORD";

// What a rebuild did. The operations print nothing about I/O errors; the
// caller decides what to say.
struct SyncReport {
  bool rebuilt = false;          // ALIAS.BBS was recreated and the users written (false on a match)
  int64_t users_written = 0;     // users whose record and alias were both written
  // USER.LST records that could not be read: their USERS.BBS record is left
  // as it was and their alias entry written empty, so that no other user's
  // record is copied into their place.
  int64_t unreadable_users = 0;
  int64_t failed_writes = 0;     // record or alias writes that failed on every attempt
  // The first file that could not be opened, written or closed (an unreadable
  // record is counted above, not here); 0 when the files are complete.
  int error = 0;
  std::string error_file;        // DOS name of the file of `error`
  bool ok() const { return error == 0; }
};

// The old USERS.BBS record shows the same user as the TAG record: equal
// NameKeys of its Name and of the RealName as the conversion stores it (cut
// to 35 characters).
bool IsSameUser(const QbbsUser& old_record, const TagUser& tag);
// A door that builds the caller's name from the drop file's first and last
// name may keep only its first 16 characters ("Christopher Rich" for
// "Christopher Richardson"). True when `door_name`, blanks at either end
// left out, has at least kShortestShortenedName characters and its NameKey
// starts the NameKey of `full_name`; false for a name any shorter, which
// could be the start of too many names.
inline constexpr size_t kShortestShortenedName = 16;
bool IsShortenedName(std::string_view door_name, std::string_view full_name);
// The two LastDate texts are equal once blanks and NULs are removed.
bool SameLastDate(const QbbsUser& old_record, const QbbsUser& new_record);

// Whether USERS.BBS, with `users_records` records, has one for every user of
// a USER.LST of `user_list_records` records (record 0 is the template). One
// shorter than that was made before users joined, or is what a rebuild cut
// off by a full disk or a kill leaves: only a rebuild makes it whole, even
// when the records it holds look current.
bool UsersFileHoldsEveryUser(int64_t users_records, int64_t user_list_records);
// The same for ALIAS.BBS, with `alias_entries` entries: one for every user
// and the placeholder entry 0.
bool AliasFileHoldsEveryUser(int64_t alias_entries, int64_t user_list_records);

// brontcfg's users file synchronisation.
//   user_list:  the open USER.LST (record size 585 is set here).
//   status:     STATUS.DAT record 0 (gives the automatic flag rule).
//   sysop:      filled with USER.LST record 1 and used for the messages; a
//               failed read leaves what it held.
//   hudson_dir: the message base directory, upper case, ending in "\"; the
//               file names are appended to it.
//   engine:     shows the three coded messages with port 0; `console` gets
//               the empty line written before them.
// Opens (or creates empty) ALIAS.BBS and USERS.BBS there. When USERS.BBS has
// at least N-1 records for the N of USER.LST and ALIAS.BBS at least N entries
// (the two checks above) it reports a match and changes nothing; otherwise it recreates ALIAS.BBS and rewrites USERS.BBS from
// record 0, carrying an old record's TodayK over when it shows the same user
// with the same LastDate. Both users files are closed (and so flushed) before
// it returns; a failed open or close is the report's error.
SyncReport CompareAndRebuild(DosFile& user_list, const TagStatus& status, TagUser& sysop,
                             std::string_view hudson_dir, OutputEngine& engine, Console& console);

// brontel's full rebuild, when the caller's record cannot be updated in place.
//   user_list:  the open USER.LST (record size 585 is set here).
//   user_count: N, the USER.LST record count the caller took.
//   users_bbs:  the open USERS.BBS, read/write (record size 158 is set here);
//               written in place and left open.
//   alias_bbs:  the ALIAS.BBS file object, open or not; it is recreated empty
//               as `alias_name` (the DOS name, message base directory +
//               "ALIAS.BBS") and left open for the caller to close.
//   console, port: progress to the caller with SendText, starting with
//               "    Percent Done = 1"; at 10%, 20% .. 100% backspaces until
//               the local cursor column is 20, then the value and "%".
// Converts with the full-rebuild variant: no automatic flag, no credit cap,
// TodayK 0. Buffered writes are flushed before it returns.
SyncReport FullRebuild(DosFile& user_list, int64_t user_count, DosFile& users_bbs, DosFile& alias_bbs,
                       std::string_view alias_name, Console& console, int port);

}  // namespace bront

#endif  // BRONT_USERS_SYNC_H_
