// What the configuration builder says of USER.LST records that the users file
// synchronisation could not read: the run goes on (their USERS.BBS records are
// left as they were), and the sysop is told how many.
#ifndef BRONT_BUILDER_USERS_STEP_H_
#define BRONT_BUILDER_USERS_STEP_H_

#include <string>
#include <string_view>

#include "users/sync.h"

namespace bront {

// The warning for USER.LST records that could not be read (`user_list_path`
// names the file); empty when every record was read.
std::string UnreadableUsersWarning(const SyncReport& report, std::string_view user_list_path);

}  // namespace bront

#endif  // BRONT_BUILDER_USERS_STEP_H_
