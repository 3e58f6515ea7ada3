// What the configuration builder makes of the users file synchronisation's
// report. A USER.LST record that could not be read is reported and the run
// goes on (the synchronisation leaves that user's USERS.BBS record as it
// was); a users file that could not be opened, written or closed is a
// failure of the run.
#ifndef BRONT_BUILDER_USERS_STEP_H_
#define BRONT_BUILDER_USERS_STEP_H_

#include <optional>
#include <string>
#include <string_view>

#include "users/sync.h"

namespace bront {

// The warning for USER.LST records that could not be read (`user_list_path`
// names the file); empty when every record was read.
std::string UnreadableUsersWarning(const SyncReport& report, std::string_view user_list_path);

struct UsersFileFailure {
  int error = 0;
  std::string file;  // DOS name of the users file
};

// The failure of the users files, if any. When the report's first error is a
// USER.LST read, a later failed write is named after USERS.BBS in
// `hudson_dir` with the write error, the report keeping only its first error.
std::optional<UsersFileFailure> UsersFileFailureOf(const SyncReport& report, std::string_view hudson_dir);

}  // namespace bront

#endif  // BRONT_BUILDER_USERS_STEP_H_
