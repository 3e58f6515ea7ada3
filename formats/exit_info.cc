/*
 * Copies the 158-byte user record between bytes 241..398 of the exit record and a separate
 * QbbsUser.
 */
#include "formats/exit_info.h"

#include <cstring>

namespace bront {

QbbsUser ExitUser(const ExitInfo& info) {
  QbbsUser user;
  // The caller gets a detached copy; edits reach the exit record only through SetExitUser.
  std::memcpy(user.bytes.data(), info.Data(ExitInfo::User), QbbsUser::kSize);
  return user;
}

void SetExitUser(ExitInfo& info, const QbbsUser& user) {
  std::memcpy(info.Data(ExitInfo::User), user.bytes.data(), QbbsUser::kSize);
}

}  // namespace bront
