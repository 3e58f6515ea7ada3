/*
 * Pins the exact wording of the warning, and its absence when the count is zero.
 */
#include "builder/users_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bront {
namespace {

// UnreadableUsersWarning reads only unreadable_users, so the value of rebuilt does not affect the
// result.
SyncReport Report(int64_t unreadable) {
  SyncReport report;
  report.rebuilt = true;
  report.unreadable_users = unreadable;
  return report;
}

TEST(UnreadableUsersWarningTest, NamesTheCountAndTheFile) {
  EXPECT_EQ(UnreadableUsersWarning(Report(0), "C:\\TAG\\USER.LST"), "");
  EXPECT_EQ(UnreadableUsersWarning(Report(3), "C:\\TAG\\USER.LST"),
            "Warning: 3 Record(s) Of C:\\TAG\\USER.LST Could Not Be Read; Their USERS.BBS Records Were Left As "
            "They Were.");
}

}  // namespace
}  // namespace bront
