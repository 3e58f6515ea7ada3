// brontupd with a fault at each step: the door's copy of the caller put back
// into USERS.BBS, the caller's counters into USER.LST, the day totals into
// STATUS.DAT, EXITINFO.BBS deleted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "doorprep/door_test_board.h"
#include "formats/door_base.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "postdoor/door_board_test_util.h"
#include "postdoor/update_journal.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

constexpr test::Real48Bytes kReal3{0x82, 0, 0, 0, 0, 0x40};
constexpr test::Real48Bytes kReal100{0x87, 0, 0, 0, 0, 0x48};
constexpr test::Real48Bytes kReal1000{0x8A, 0, 0, 0, 0, 0x7A};

// The journal of an update in C:\QBBS\, beside STATUS.DAT.
std::string JournalPath() { return "TAG\\" + UpdateJournal::FileNameFor(test::kDoorDir); }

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
  // USERS.BBS (the door's mirror, made again from USER.LST by brontel) is
  // reported and the update goes on.
  s.survivable = {"USERS.BBS"};
  // A kill leaves the journal and the mark of a call carried back; the
  // next run rolls back or finishes what they say.
  s.leftovers = {UpdateJournal::FileNameFor(test::kDoorDir), "EXITINFO.DON"};
  return s;
}

// Each door run is counted once, whatever fault hits the update: a kill at
// any step leaves the board before or after it, and the rerun ends as an
// undisturbed run (the suite compares every byte).
TEST(BrontupdFaults, DoorCountedOnce) {
  const SuiteReport report = RunFaultSuite(BrontupdScenario());
  ExpectNoBrokenInvariant(report);
  EXPECT_TRUE(report.in_window.empty());
}

TEST(BrontupdFaults, AFullDiskIsReportedWithoutRetries) {
  const FullDiskReport full = ExpectAFullDiskIsNotRetried(BrontupdScenario(), 11);
  EXPECT_NE(full.out.find("Could Not Be Written!.. disk write error"), std::string::npos) << full.out;
}

// The caller's next call: brontel on the same node (or a call of
// `record` in the door folder `folder`).
test::RunResult RunBrontel(const test::TestBoard& board, const std::string& folder = "QBBS",
                           const std::string& record = "2") {
  doorprep_test::CallArgs args;
  args.port = "0";
  args.record = record;
  args.qbbs = "C:\\" + folder;
  args.tag = "C:\\TAG";
  test::RunOptions options;
  options.args = args.List();
  options.cwd = board.Host(folder);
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

// A caller whose credits (40000) and kilobytes (70000) are above what the
// door can see, brontel's note of what it gave the door, and a door run
// that posted 3, downloaded 2 files of 150 K in all, gained 5 credits and 1 debit.
constexpr test::Real48Bytes kReal70000{0x91, 0, 0, 0, 0xB8, 0x08};
constexpr int kCallerRecord = 2;

DoorBase GivenToTheDoor() {
  QbbsUser given;
  given.Set(QbbsUser::Name, test::RealNameOf(kCallerRecord));
  given.Set(QbbsUser::MsgsPosted, 50);
  given.Set(QbbsUser::DownloadCount, 7);
  given.Set(QbbsUser::DownloadKTotal, 70000 & 0xFFFF);
  given.Set(QbbsUser::Credit, 32000);
  given.Set(QbbsUser::Pending, 5);
  return MakeDoorBase(kCallerRecord, given);
}

// A door folder (QBBS or NODE2) after the door: EXITINFO.BBS and DOORBASE.DAT.
void DoorLeft(const test::TestBoard& board, const std::string& folder, const test::DoorCounters& door) {
  board.WriteRecords<ExitInfo>(folder + "\\EXITINFO.BBS", {test::MakeExitInfo(kCallerRecord - 1, door)});
  board.WriteRecords<DoorBase>(folder + "\\DOORBASE.DAT", {GivenToTheDoor()});
}

void HighCountersBoard(const test::TestBoard& board) {
  DoorRunDone(board);
  std::vector<TagUser> users = {test::MakeTagUser(0, "", {}), test::MakeTagUser(1, "THE SYSOP", {1, 2, kReal3, 3, 4}),
                                test::MakeTagUser(kCallerRecord, "Caller Two", {50, 7, kReal70000, 40000, 5}),
                                test::MakeTagUser(3, "SOMEONE ELSE", {5, 6, kReal3, 8, 9})};
  board.WriteRecords<TagUser>("TAG\\USER.LST", users);
  DoorLeft(board, "QBBS", {53, 9, (70000 & 0xFFFF) + 150, 32005, 6});
}

// The sysop gives the caller 100 credits, as TAG's editor does: the record as it stands.
void SysopGivesCredits(const test::TestBoard& board) {
  TagUser caller = board.ReadRecord<TagUser>("TAG\\USER.LST", kCallerRecord);
  caller.Set(TagUser::Credits, static_cast<uint16_t>(caller.Get(TagUser::Credits) + 100));
  std::string list = board.Read("TAG\\USER.LST");
  list.replace(kCallerRecord * TagUser::kSize, TagUser::kSize,
               std::string(reinterpret_cast<const char*>(caller.bytes.data()), TagUser::kSize));
  board.Write("TAG\\USER.LST", list);
}

// The same caller's call on node 2 ends meanwhile: 5 posts, 10 credits spent.
test::RunResult SecondNodeUpdates(const test::TestBoard& board) {
  board.MakeDir("NODE2");
  DoorLeft(board, "NODE2", {55, 7, 70000 & 0xFFFF, 31990, 5});
  return test::RunUpdate(board, {"C:\\NODE2\\", test::kTagDir});
}

// Another caller's call begins on node 2: brontel there, then the folder
// goes (the door's files are no concern here).
void SecondNodeCallBegins(const test::TestBoard& board) {
  board.MakeDir("NODE2");
  board.WriteRecords<QuickCfg>("NODE2\\QUICKCFG.DAT", {test::MakeConfig(test::kMsgBaseDir)});
  const test::RunResult r = RunBrontel(board, "NODE2", "3");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::filesystem::remove_all(board.Host("NODE2"));
}

// The sysop runs brontcfg on the board (its board files added first).
void SysopRunsBrontcfg(const test::TestBoard& board) {
  using fixture::Join;
  board.Write("TAG\\MODEM.DAT", Join({fixture::Modem("ATZ0", "ATH0", 1, 2)}));
  board.Write("TAG\\MBOARDS.DAT", Join({fixture::MsgBoard(fixture::MsgBoardFields("General"))}));
  board.Write("QBBS\\MSG\\MSGINFO.BBS", std::string(406, '\0'));
  const test::RunResult r = fixture::RunBuilder(board, {test::kTagDir, test::kMsgBaseDir});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// brontupd killed at each step it counts, then run again, with a second
// node and the sysop at work around it: every counter ends exact.
TEST(BrontupdFaults, AKillAtEveryStepAndARerunCountTheCallOnce) {
  struct Case {
    const char* name;
    std::function<void(const test::TestBoard&)> during_call;  // before brontupd runs
    std::function<void(const test::TestBoard&)> after_kill;   // between the kill and the rerun
    bool knows_no_journal;  // after_kill is TAG's doing, which rolls back nothing
    // after_kill is a program of ours that only reads USER.LST and STATUS.DAT:
    // it takes a hot journal back first, leaving both as before the kill.
    bool takes_back;
    uint16_t posts, credits;                                  // the caller's, at the end
    uint16_t posts_today;
  };
  const Case cases[] = {
      {"alone", nullptr, nullptr, false, false, 53, 40005, 103},
      {"the same caller on a second node between the kill and the rerun", nullptr,
       [](const test::TestBoard& board) {
         const test::RunResult r = SecondNodeUpdates(board);
         EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
       },
       false, false, 58, 39995, 108},
      {"a sysop's change during the call", SysopGivesCredits, nullptr, false, false, 53, 40105, 103},
      {"a sysop's change between the kill and the rerun", nullptr, SysopGivesCredits, true, false, 53, 40105, 103},
      {"another call's brontel on a second node between the kill and the rerun", nullptr, SecondNodeCallBegins,
       false, true, 53, 40005, 103},
      {"brontcfg between the kill and the rerun", nullptr, SysopRunsBrontcfg, false, true, 53, 40005, 103},
  };
  int steps = 0;
  {
    test::TestBoard board;
    HighCountersBoard(board);
    const std::string count = board.Host("STEPS");
    const test::RunResult r =
        test::RunUpdate(board, {test::kDoorDir, test::kTagDir},
                        [&] {
                          auto env = test::RunEnvironment(board);
                          env.push_back("BRONT_TEST_FAULT=op=change,count=" + count);
                          return env;
                        }());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    steps = std::stoi("0" + board.Read("STEPS"));
  }
  ASSERT_GT(steps, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int hot = 0;
    int in_doubt = 0;
    for (int step = 1; step <= steps; ++step) {
      SCOPED_TRACE("kill at step " + std::to_string(step));
      test::TestBoard board;
      HighCountersBoard(board);
      if (c.during_call) c.during_call(board);
      const std::string status_before = board.Read("TAG\\STATUS.DAT");
      const std::string users_before = board.Read("TAG\\USER.LST");
      auto env = test::RunEnvironment(board);
      env.push_back("BRONT_TEST_FAULT=op=change,n=" + std::to_string(step) + ",kill");
      ASSERT_EQ(test::RunUpdate(board, {test::kDoorDir, test::kTagDir}, env).exit_code, 128 + 9);
      const bool journal_hot = board.Exists(JournalPath()) && !board.Exists("QBBS\\EXITINFO.DON");
      if (journal_hot) ++hot;
      // The moment the journal describes (update_journal.h): a record begun
      // (the journal's last byte odd) but not yet written cannot be told
      // from one written when a program that knows no journal changes it
      // before the rerun. Another node's brontupd rolls the journal back first.
      if (c.knows_no_journal && journal_hot) {
        const std::string journal = board.Read(JournalPath());
        const int progress = journal.empty() ? 0 : static_cast<unsigned char>(journal.back());
        const bool begun_not_written =
            (progress == 1 && board.Read("TAG\\STATUS.DAT") == status_before) ||
            (progress == 3 && board.Read("TAG\\USER.LST") == users_before);
        if (begun_not_written) {
          ++in_doubt;
          continue;
        }
      }
      if (c.after_kill) c.after_kill(board);
      if (c.takes_back && journal_hot) {
        EXPECT_FALSE(board.Exists(JournalPath()));
        EXPECT_EQ(board.Read("TAG\\USER.LST"), users_before);
        EXPECT_EQ(board.Read("TAG\\STATUS.DAT"), status_before);
      }
      const test::RunResult rerun = test::RunUpdate(board, {test::kDoorDir, test::kTagDir});
      EXPECT_TRUE(rerun.exit_code == 0 || rerun.exit_code == 203) << rerun.out;

      const TagUser caller = board.ReadRecord<TagUser>("TAG\\USER.LST", kCallerRecord);
      EXPECT_EQ(caller.Get(TagUser::Posts), c.posts);
      EXPECT_EQ(caller.Get(TagUser::Downloads), 9);
      EXPECT_EQ(caller.Get(TagUser::DownloadK), 70150.0);
      EXPECT_EQ(caller.Get(TagUser::Credits), c.credits);
      EXPECT_EQ(caller.Get(TagUser::Debits), 6);
      const TagStatus status = board.ReadRecord<TagStatus>("TAG\\STATUS.DAT", 0);
      EXPECT_EQ(status.Get(TagStatus::PostsToday), c.posts_today);
      EXPECT_EQ(status.Get(TagStatus::DownloadsToday), 22);
      EXPECT_EQ(status.Get(TagStatus::DownloadKToday), 1150.0);
      for (const std::string& left : {JournalPath(), std::string("QBBS\\EXITINFO.DON"), std::string("QBBS\\DOORBASE.DAT"),
                                      std::string("QBBS\\EXITINFO.BBS"), std::string("NODE2\\EXITINFO.BBS"),
                                      std::string("NODE2\\DOORBASE.DAT")}) {
        EXPECT_FALSE(board.Exists(left)) << left;
      }
    }
    // Some kills fell between the first record written and the commit.
    EXPECT_GT(hot, 0);
    std::printf("%s: %d of %d kills left a hot journal, %d of them a record in doubt (not checked)\n", c.name, hot,
                steps, in_doubt);
  }
}

}  // namespace
}  // namespace bront::faults
