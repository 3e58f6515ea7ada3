// brontupd with a fault at each step: the door's copy of the caller put back
// into USERS.BBS, the caller's counters into USER.LST, the day totals into
// STATUS.DAT, EXITINFO.BBS deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorprep/door_test_board.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "postdoor/door_board_test_util.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

constexpr test::Real48Bytes kReal3{0x82, 0, 0, 0, 0, 0x40};
constexpr test::Real48Bytes kReal100{0x87, 0, 0, 0, 0, 0x48};
constexpr test::Real48Bytes kReal1000{0x8A, 0, 0, 0, 0, 0x7A};

// The caller is USER.LST record 2, USERS.BBS position 1.
void DoorRunDone(const test::TestBoard& board) {
  using test::MakeTagUser;
  board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {test::MakeStatus(100, 20, kReal1000)});
  board.WriteRecords<TagUser>("TAG\\USER.LST", {MakeTagUser(0, "", {}), MakeTagUser(1, "THE SYSOP", {1, 2, kReal3, 3, 4}),
                                                MakeTagUser(2, "Caller Two", {10, 5, kReal100, 50, 7}),
                                                MakeTagUser(3, "SOMEONE ELSE", {5, 6, kReal3, 8, 9})});
  board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS",
                               {test::MakeQbbsUser(0), test::MakeQbbsUser(1), test::MakeQbbsUser(2)});
  board.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {test::MakeConfig(test::kMsgBaseDir)});
  board.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {test::MakeExitInfo(1, {13, 8, 150, 40, 9})});
}

// STATUS.DAT with the three day totals blanked.
std::string DayTotalsBlanked(std::string status) {
  const std::pair<size_t, size_t> fields[] = {{test::offsets::kDownloadKToday, 6},
                                              {test::offsets::kPostsToday, 2},
                                              {test::offsets::kDownloadsToday, 2}};
  for (auto [offset, size] : fields) {
    if (offset + size <= status.size()) std::fill(status.begin() + static_cast<std::ptrdiff_t>(offset),
                                                  status.begin() + static_cast<std::ptrdiff_t>(offset + size), '\0');
  }
  return status;
}

Scenario BrontupdScenario() {
  Scenario s;
  s.prepare = DoorRunDone;
  s.run = [](const test::TestBoard& board, const std::vector<std::string>& fault_env) {
    std::vector<std::string> env = test::RunEnvironment(board);
    env.insert(env.end(), fault_env.begin(), fault_env.end());
    return test::RunUpdate(board, {test::kDoorDir, test::kTagDir}, env);
  };
  s.record_sizes = {{"USERS.BBS", QbbsUser::kSize},   {"EXITINFO.BBS", ExitInfo::kSize},
                    {"USER.LST", TagUser::kSize},      {"STATUS.DAT", TagStatus::kSize},
                    {"QUICKCFG.DAT", QuickCfg::kSize}};
  // An EXITINFO.BBS that cannot be deleted, and USERS.BBS (the door's mirror,
  // made again from USER.LST by brontel), are reported and the update goes on.
  s.survivable = {"EXITINFO.BBS", "USERS.BBS"};
  // STATUS.DAT and USER.LST are written back to back under their locks, the
  // day totals first: a kill between the two leaves the caller's record as it
  // was, so a rerun counts the caller once and only the day totals twice.
  s.windows.push_back({"STATUS.DAT", "USER.LST", [](const std::string& name, const std::string& expected,
                                                     const std::string& got) {
                         return name == "STATUS.DAT" && got.size() == expected.size() &&
                                DayTotalsBlanked(got) == DayTotalsBlanked(expected);
                       }});
  return s;
}

// Each door run is counted once in the caller's record, whatever fault hits
// the update: the one documented window costs the day totals only.
TEST(BrontupdFaults, DoorCountedOnce) {
  const SuiteReport report = RunFaultSuite(BrontupdScenario());
  ExpectNoBrokenInvariant(report);
  EXPECT_FALSE(report.in_window.empty()) << "the window between STATUS.DAT and USER.LST was not met";
}

TEST(BrontupdFaults, AFullDiskIsReportedWithoutRetries) {
  const FullDiskReport full = ExpectAFullDiskIsNotRetried(BrontupdScenario(), 11);
  EXPECT_NE(full.out.find("Could Not Be Written!.. disk write error"), std::string::npos) << full.out;
}

// The caller's next call: brontel on the same node.
test::RunResult RunBrontel(const test::TestBoard& board) {
  doorprep_test::CallArgs args;
  args.port = "0";
  args.qbbs = "C:\\QBBS";
  args.tag = "C:\\TAG";
  test::RunOptions options;
  options.args = args.List();
  options.cwd = board.Host("QBBS");
  options.environment = test::RunEnvironment(board);
  return test::RunProgram("brontel", options);
}

// USERS.BBS is the door's mirror of USER.LST: a record of it that cannot be
// written leaves the update standing, is said on the screen and on standard
// error, and the caller's next call makes the record from USER.LST, as after
// an undisturbed update.
TEST(BrontupdFaults, AUsersRecordThatCannotBeWrittenIsSaidAndMadeAgainByTheNextCall) {
  const Scenario scenario = BrontupdScenario();
  test::TestBoard undisturbed;
  scenario.prepare(undisturbed);
  const std::string count = undisturbed.Host("STEPS");
  ASSERT_EQ(scenario.run(undisturbed, {"BRONT_TEST_FAULT=op=change,count=" + count}).exit_code, 0);
  const int steps = std::stoi("0" + undisturbed.Read("STEPS"));
  std::filesystem::remove(count);
  const Files after = Snapshot(undisturbed);

  // The step is the one whose full disk leaves USERS.BBS alone as it was.
  std::unique_ptr<test::TestBoard> faulted;
  test::RunResult run;
  for (int step = 1; step <= steps && !faulted; ++step) {
    auto board = std::make_unique<test::TestBoard>();
    scenario.prepare(*board);
    const Files before = Snapshot(*board);
    run = scenario.run(*board, {"BRONT_TEST_FAULT=op=change,n=" + std::to_string(step) + ",errno=ENOSPC"});
    Files now = Snapshot(*board);
    const std::string users = "QBBS/MSG/USERS.BBS";
    if (run.exit_code != 0 || now.at(users) != before.at(users)) continue;
    now[users] = after.at(users);
    if (now == after) faulted = std::move(board);
  }
  ASSERT_TRUE(faulted) << "no step writes USERS.BBS alone";
  EXPECT_NE(run.out.find("C:\\QBBS\\MSG\\USERS.BBS Could Not Be Written!.. disk write error.. Brontel Makes It "
                         "Again From USER.LST At The Next Call"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("brontupd: C:\\QBBS\\MSG\\USERS.BBS: record 1 could not be written (disk write error)"),
            std::string::npos)
      << run.err;

  // The next call gives the caller's record the counters of the door run.
  ASSERT_EQ(RunBrontel(undisturbed).exit_code, 0);
  const test::RunResult call = RunBrontel(*faulted);
  ASSERT_EQ(call.exit_code, 0) << call.out << call.err;
  const QbbsUser want = undisturbed.ReadRecord<QbbsUser>("QBBS\\MSG\\USERS.BBS", 1);
  const QbbsUser got = faulted->ReadRecord<QbbsUser>("QBBS\\MSG\\USERS.BBS", 1);
  EXPECT_EQ(got.Get(QbbsUser::Name), test::RealNameOf(2));
  EXPECT_EQ(got.Get(QbbsUser::Name), want.Get(QbbsUser::Name));
  EXPECT_EQ(got.Get(QbbsUser::MsgsPosted), want.Get(QbbsUser::MsgsPosted));
  EXPECT_EQ(got.Get(QbbsUser::DownloadCount), want.Get(QbbsUser::DownloadCount));
  EXPECT_EQ(got.Get(QbbsUser::DownloadKTotal), want.Get(QbbsUser::DownloadKTotal));
  EXPECT_EQ(got.Get(QbbsUser::Pending), want.Get(QbbsUser::Pending));
  EXPECT_EQ(faulted->Read("TAG\\USER.LST"), undisturbed.Read("TAG\\USER.LST"));
}

}  // namespace
}  // namespace bront::faults
