/*
 * Builds the sysop's warning text from the synchronisation's count of unreadable users.
 */
#include "builder/users_step.h"

#include "services/text.h"

namespace bront {

std::string UnreadableUsersWarning(const SyncReport& report, std::string_view user_list_path) {
  // A negative count also gives the empty string.
  if (report.unreadable_users <= 0) return {};
  return "Warning: " + Decimal(report.unreadable_users) + " Record(s) Of " + std::string(user_list_path) +
         " Could Not Be Read; Their USERS.BBS Records Were Left As They Were.";
}

}  // namespace bront
