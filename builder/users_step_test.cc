#include "builder/users_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bront {
namespace {

constexpr const char* kHudson = "C:\\QBBS\\MSG\\";

SyncReport Report(int error, std::string file, int64_t unreadable, int64_t failed_writes) {
  SyncReport report;
  report.rebuilt = true;
  report.error = error;
  report.error_file = std::move(file);
  report.unreadable_users = unreadable;
  report.failed_writes = failed_writes;
  return report;
}

TEST(UsersFileFailureTest, OnlyAUsersFileThatCouldNotBeOpenedWrittenOrClosedFailsTheRun) {
  struct Case {
    std::string name;
    SyncReport report;
    bool fails;
    int error;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"all done", Report(0, "", 0, 0), false, 0, ""},
      {"unreadable USER.LST records only", Report(100, "USER.LST", 2, 0), false, 0, ""},
      {"USERS.BBS could not be opened", Report(5, "C:\\QBBS\\MSG\\USERS.BBS", 0, 0), true, 5,
       "C:\\QBBS\\MSG\\USERS.BBS"},
      {"an ALIAS.BBS write failed", Report(101, "C:\\QBBS\\MSG\\ALIAS.BBS", 0, 1), true, 101,
       "C:\\QBBS\\MSG\\ALIAS.BBS"},
      {"an unreadable record, then a failed write", Report(100, "USER.LST", 1, 1), true, 101,
       "C:\\QBBS\\MSG\\USERS.BBS"},
      {"a users file read error after an unreadable record", Report(5, "C:\\QBBS\\MSG\\USERS.BBS", 1, 0), true, 5,
       "C:\\QBBS\\MSG\\USERS.BBS"},
      {"USER.LST not open", Report(103, "USER.LST", 0, 0), true, 103, "USER.LST"},
  };
  for (const Case& c : cases) {
    const std::optional<UsersFileFailure> failure = UsersFileFailureOf(c.report, kHudson);
    ASSERT_EQ(failure.has_value(), c.fails) << c.name;
    if (!failure) continue;
    EXPECT_EQ(failure->error, c.error) << c.name;
    EXPECT_EQ(failure->file, c.file) << c.name;
  }
}

TEST(UnreadableUsersWarningTest, NamesTheCountAndTheFile) {
  EXPECT_EQ(UnreadableUsersWarning(Report(0, "", 0, 0), "C:\\TAG\\USER.LST"), "");
  EXPECT_EQ(UnreadableUsersWarning(Report(100, "USER.LST", 3, 0), "C:\\TAG\\USER.LST"),
            "Warning: 3 Record(s) Of C:\\TAG\\USER.LST Could Not Be Read; Their USERS.BBS Records Were Left As "
            "They Were.");
}

}  // namespace
}  // namespace bront
