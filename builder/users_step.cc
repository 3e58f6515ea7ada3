#include "builder/users_step.h"

#include "platform/io_error.h"
#include "services/text.h"

namespace bront {
namespace {

// The name the synchronisation gives USER.LST in its report.
constexpr std::string_view kUserListName = "USER.LST";

}  // namespace

std::string UnreadableUsersWarning(const SyncReport& report, std::string_view user_list_path) {
  if (report.unreadable_users <= 0) return {};
  return "Warning: " + Decimal(report.unreadable_users) + " Record(s) Of " + std::string(user_list_path) +
         " Could Not Be Read; Their USERS.BBS Records Were Left As They Were.";
}

std::optional<UsersFileFailure> UsersFileFailureOf(const SyncReport& report, std::string_view hudson_dir) {
  const bool first_error_is_a_read = report.unreadable_users > 0 && report.error_file == kUserListName;
  if (!report.ok() && !first_error_is_a_read) return UsersFileFailure{report.error, report.error_file};
  if (report.failed_writes > 0) {
    return UsersFileFailure{dos_error::kWriteError, std::string(hudson_dir) + std::string(kUsersFileName)};
  }
  return std::nullopt;
}

}  // namespace bront
