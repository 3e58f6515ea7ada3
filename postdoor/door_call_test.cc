// End to end: whole calls as a board runs them, brontel, then a door (the
// stand-in, or an EXITINFO.BBS the test writes), then brontupd, on a board in
// a temporary folder. What the caller did in the door must reach USER.LST and
// the day totals exactly, however the door saw the record.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "doorprep/door_test_board.h"
#include "formats/door_base.h"
#include "formats/encodings.h"
#include "formats/exit_info.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/testing_temp_folder.h"
#include "postdoor/file_lock_test_util.h"
#include "postdoor/spawned_run_test_util.h"
#include "postdoor/update_journal.h"
#include "tests/support/program_run.h"

namespace bront {
namespace {

using doorprep_test::CallArgs;
using doorprep_test::DoorTestBoard;
using testing::TempFolder;

constexpr size_t kCallerRecord = 2;  // the known caller, JOHN Q PUBLIC

std::string NodeDir(int node) { return "NODE" + std::to_string(node); }

// What one door session does to the caller's counters.
struct Session {
  int posts = 0;
  int downloads = 0;
  int kilobytes = 0;
  int credits = 0;
};

class DoorCallTest : public ::testing::Test {
 protected:
  DoorCallTest() { Reset(); }

  // The board as a new day starts: the day totals 100 posts, 20 downloads,
  // 1000 KB; the users as DoorTestBoard makes them; no node yet.
  void Reset() const {
    TagStatus status = doorprep_test::MakeStatus();
    status.Set(TagStatus::PostsToday, 100);
    status.Set(TagStatus::DownloadsToday, 20);
    status.Set(TagStatus::DownloadKToday, 1000.0);
    b_.board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status});
    b_.board.WriteRecords<TagUser>("TAG\\USER.LST", DoorTestBoard::Users());
    std::filesystem::remove_all(b_.board.Host("NODE1"));
  }

  // Each node has its own door directory with its QUICKCFG.DAT; all share
  // the message base C:\QBBS\MSG\.
  void AddNode(int node) const {
    b_.board.WriteRecords<QuickCfg>(NodeDir(node) + "\\QUICKCFG.DAT", {doorprep_test::MakeQuickCfg()});
  }

  TagUser Caller() const { return b_.board.ReadRecord<TagUser>("TAG\\USER.LST", kCallerRecord); }
  void SetCaller(const TagUser& caller) const {
    std::vector<TagUser> users = b_.ReadAll<TagUser>("TAG\\USER.LST");
    users.at(kCallerRecord) = caller;
    b_.board.WriteRecords("TAG\\USER.LST", users);
  }
  TagStatus Status() const { return b_.board.ReadRecord<TagStatus>("TAG\\STATUS.DAT", 0); }

  // brontel for the caller of USER.LST record `record` on `node`.
  test::RunResult Brontel(int node, size_t record = kCallerRecord) const {
    CallArgs args;
    args.port = "0";
    args.qbbs = "C:\\" + NodeDir(node);
    args.record = std::to_string(record);
    return b_.Run(args);
  }

  void StartCall(int node, size_t record = kCallerRecord) const {
    const test::RunResult r = Brontel(node, record);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  void Door(int node, const Session& s) const {
    test::RunOptions options;
    options.args = {b_.board.Host(NodeDir(node) + "\\EXITINFO.BBS"), "--posts", std::to_string(s.posts),
                    "--downloads", std::to_string(s.downloads), "--kilobytes", std::to_string(s.kilobytes),
                    "--credits", std::to_string(s.credits)};
    const test::RunResult r = test::RunProgram("brontdoor-standin", options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // A door built for the host, as a door kit makes one: it opens the file
  // the plain way (through any link) by the name it knows, changes the
  // user record it holds and writes it back.
  void HostDoor(int node, const std::string& name, const std::function<void(QbbsUser&)>& change) const {
    const std::string path = b_.board.Host(NodeDir(node) + "\\" + name);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ExitInfo info;
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(info.bytes.data()), ExitInfo::kSize)) << path;
    QbbsUser user = ExitUser(info);
    change(user);
    SetExitUser(info, user);
    file.seekp(0);
    ASSERT_TRUE(file.write(reinterpret_cast<const char*>(info.bytes.data()), ExitInfo::kSize)) << path;
  }

  std::vector<std::string> UpdateEnvironment(int retry_pause_ms = 0) const {
    std::vector<std::string> env;
    for (const std::string& e : b_.board.Environment()) {
      if (retry_pause_ms > 0 && e.rfind("BRONT_RETRY_PAUSE_MS=", 0) == 0) continue;
      env.push_back(e);
    }
    if (retry_pause_ms > 0) env.push_back("BRONT_RETRY_PAUSE_MS=" + std::to_string(retry_pause_ms));
    env.push_back("BRONT_ENV=share");
    return env;
  }

  test::RunResult Update(int node, int retry_pause_ms = 0) const {
    test::RunOptions options;
    options.args = {"C:\\" + NodeDir(node), "C:\\TAG"};
    options.cwd = b_.board.root();
    options.environment = UpdateEnvironment(retry_pause_ms);
    return test::RunProgram("brontupd", options);
  }

  void Call(int node, const Session& s) const {
    AddNode(node);
    StartCall(node);
    Door(node, s);
    const test::RunResult r = Update(node);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  // The caller's record now is `before` with only the five counters changed.
  void ExpectCounters(const TagUser& before, uint16_t posts, uint16_t downloads, double download_k,
                      uint16_t credits, uint16_t debits) const {
    TagUser expected = before;
    expected.Set(TagUser::Posts, posts);
    expected.Set(TagUser::Downloads, downloads);
    expected.Set(TagUser::DownloadK, download_k);
    expected.Set(TagUser::Credits, credits);
    expected.Set(TagUser::Debits, debits);
    const TagUser after = Caller();
    EXPECT_EQ(after.Get(TagUser::Posts), posts);
    EXPECT_EQ(after.Get(TagUser::Downloads), downloads);
    EXPECT_EQ(after.Get(TagUser::DownloadK), download_k);
    EXPECT_EQ(after.Get(TagUser::Credits), credits);
    EXPECT_EQ(after.Get(TagUser::Debits), debits);
    EXPECT_TRUE(after == expected) << "another byte of the caller's record changed";
  }

  void ExpectDayTotals(uint16_t posts, uint16_t downloads, double download_k) const {
    const TagStatus status = Status();
    EXPECT_EQ(status.Get(TagStatus::PostsToday), posts);
    EXPECT_EQ(status.Get(TagStatus::DownloadsToday), downloads);
    EXPECT_EQ(status.Get(TagStatus::DownloadKToday), download_k);
  }

  DoorTestBoard b_;
};

// The door sees the credits capped at 32000 and the kilobytes as their low
// 16 bits; what the caller did is still carried back whole.
TEST_F(DoorCallTest, NarrowedValuesKeepWhatTheDoorNeverSaw) {
  TagUser caller = Caller();
  caller.Set(TagUser::DownloadK, 70000.0);  // Credits are 40000 already
  SetCaller(caller);
  AddNode(1);
  StartCall(1);
  const ExitInfo given = b_.board.ReadRecord<ExitInfo>("NODE1\\EXITINFO.BBS", 0);
  ASSERT_EQ(ExitUser(given).Get(QbbsUser::Credit), 32000);
  ASSERT_EQ(ExitUser(given).Get(QbbsUser::DownloadKTotal), 4464);
  ASSERT_TRUE(b_.board.Exists("NODE1\\DOORBASE.DAT"));

  Door(1, {2, 1, 100, -10});
  const test::RunResult r = Update(1);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  ExpectCounters(caller, 7, 5, 70100.0, 39990, 7);
  ExpectDayTotals(102, 21, 1100.0);
  // The report shows the exit record's values.
  EXPECT_NE(r.out.find("     Credits 31990\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("     DLK     4564\n"), std::string::npos) << r.out;
  EXPECT_FALSE(b_.board.Exists("NODE1\\EXITINFO.BBS"));
  EXPECT_FALSE(b_.board.Exists("NODE1\\DOORBASE.DAT"));
}

// Without DOORBASE.DAT (an EXITINFO.BBS another program wrote) the values
// brontel would give from the record as it stands take its place.
TEST_F(DoorCallTest, WithoutTheNoteTheRecordAsItStandsIsTheStart) {
  TagUser caller = Caller();
  caller.Set(TagUser::DownloadK, 70000.0);
  SetCaller(caller);
  AddNode(1);
  StartCall(1);
  std::filesystem::remove(b_.board.Host("NODE1\\DOORBASE.DAT"));
  Door(1, {2, 1, 100, -10});
  ASSERT_EQ(Update(1).exit_code, 0);
  ExpectCounters(caller, 7, 5, 70100.0, 39990, 7);
  ExpectDayTotals(102, 21, 1100.0);
}

// A change made while the caller is in the door (the sysop's gift of 100
// credits, another node's posts) stays.
TEST_F(DoorCallTest, AChangeMadeDuringTheCallStays) {
  AddNode(1);
  StartCall(1);
  TagUser changed = Caller();
  changed.Set(TagUser::Credits, 40100);
  changed.Set(TagUser::Posts, 8);
  SetCaller(changed);
  Door(1, {2, 0, 0, -10});
  ASSERT_EQ(Update(1).exit_code, 0);
  ExpectCounters(changed, 10, 4, 100.0, 40090, 7);
  ExpectDayTotals(102, 20, 1000.0);
}

// One caller on two nodes: both doors start from the same record and both
// are counted.
TEST_F(DoorCallTest, OneCallerOnTwoNodesCountsBothDoors) {
  const TagUser caller = Caller();
  AddNode(1);
  AddNode(2);
  StartCall(1);
  StartCall(2);
  Door(1, {3, 1, 50, -5});
  Door(2, {4, 2, 20, -7});
  ASSERT_EQ(Update(1).exit_code, 0);
  ASSERT_EQ(Update(2).exit_code, 0);
  ExpectCounters(caller, 5 + 7, 4 + 3, 170.0, 40000 - 12, 7);
  ExpectDayTotals(107, 23, 1070.0);
}

// Sixteen nodes, the same caller on each, updating at once.
TEST_F(DoorCallTest, SixteenNodesOfTheSameCallerAddUpExactly) {
  constexpr int kNodes = 16;
  const TagUser caller = Caller();
  int posts = 0, downloads = 0, kilobytes = 0, spent = 0;
  for (int node = 1; node <= kNodes; ++node) {
    AddNode(node);
    StartCall(node);
  }
  for (int node = 1; node <= kNodes; ++node) {
    const Session s{node % 3 + 1, node % 2, node * 10, -node};
    Door(node, s);
    posts += s.posts;
    downloads += s.downloads;
    kilobytes += s.kilobytes;
    spent += node;
  }
  // Spaced retries long enough for fifteen others to pass through each lock.
  std::vector<test::RunResult> results(kNodes);
  std::latch start(kNodes);
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.emplace_back([&, node] {
      start.arrive_and_wait();
      results[node - 1] = Update(node, 100);
    });
  }
  for (std::thread& t : nodes) t.join();
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(results[node - 1].exit_code, 0) << "node " << node << "\n" << results[node - 1].out;
  }
  ExpectCounters(caller, static_cast<uint16_t>(5 + posts), static_cast<uint16_t>(4 + downloads), 100.0 + kilobytes,
                 static_cast<uint16_t>(40000 - spent), 7);
  ExpectDayTotals(static_cast<uint16_t>(100 + posts), static_cast<uint16_t>(20 + downloads), 1000.0 + kilobytes);
}

// The same EXITINFO.BBS run once more after a finished update (a copy put
// back by hand): the note is gone, so the door's values are measured from
// the record that already holds them and nothing below the cap changes.
TEST_F(DoorCallTest, AFinishedUpdateRunAgainAddsNothing) {
  TagUser caller = Caller();
  caller.Set(TagUser::Credits, 500);
  caller.Set(TagUser::DownloadK, 70000.0);
  SetCaller(caller);
  AddNode(1);
  StartCall(1);
  Door(1, {2, 1, 100, -10});
  const std::string exit_info = b_.board.Read("NODE1\\EXITINFO.BBS");
  ASSERT_EQ(Update(1).exit_code, 0);
  const std::string user_list = b_.board.Read("TAG\\USER.LST");
  const std::string status = b_.board.Read("TAG\\STATUS.DAT");

  b_.board.Write("NODE1\\EXITINFO.BBS", exit_info);
  const test::RunResult again = Update(1);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(b_.board.Read("TAG\\USER.LST"), user_list);
  EXPECT_EQ(b_.board.Read("TAG\\STATUS.DAT"), status);
}

// A write phase that fails (STATUS.DAT cannot be written past a file size
// limit) puts back the records and brontel's note: the run after it, without
// the fault, gives what an undisturbed run gives. Another node's posts made
// during the call show whether the note was used.
TEST_F(DoorCallTest, AFailedWriteKeepsTheNoteForTheRunAfterIt) {
  AddNode(1);
  StartCall(1);
  TagUser changed = Caller();
  changed.Set(TagUser::Posts, 8);
  SetCaller(changed);
  Door(1, {2, 1, 30, -10});
  const std::string user_list = b_.board.Read("TAG\\USER.LST");
  const std::string status = b_.board.Read("TAG\\STATUS.DAT");
  const std::string note = b_.board.Read("NODE1\\DOORBASE.DAT");
  const std::string exit_info = b_.board.Read("NODE1\\EXITINFO.BBS");

  test::SpawnedRun run({.args = {"C:\\NODE1", "C:\\TAG"},
                        .cwd = b_.board.root(),
                        .environment = UpdateEnvironment(),
                        .file_size_limit = 4096});
  ASSERT_TRUE(run.started());
  std::string out;
  EXPECT_EQ(run.Finish(&out), 205) << out;
  EXPECT_EQ(b_.board.Read("TAG\\USER.LST"), user_list);
  EXPECT_EQ(b_.board.Read("TAG\\STATUS.DAT"), status);
  EXPECT_EQ(b_.board.Read("NODE1\\DOORBASE.DAT"), note);
  EXPECT_EQ(b_.board.Read("NODE1\\EXITINFO.BBS"), exit_info);

  ASSERT_EQ(Update(1).exit_code, 0);
  ExpectCounters(changed, 10, 5, 130.0, 39990, 7);
  ExpectDayTotals(102, 21, 1030.0);
}

// What a door (built on a door kit, for the host) can do over whole calls:
// brontel, the door, brontupd, and what comes after. Each case ends with
// USER.LST and STATUS.DAT as the doors left them.
TEST_F(DoorCallTest, DoorBehavioursOverWholeCalls) {
  constexpr size_t kOtherRecord = 3;  // MADONNA, who calls after the caller
  auto posts = [](int n) { return [n](QbbsUser& u) { u.Set(QbbsUser::MsgsPosted, u.Get(QbbsUser::MsgsPosted) + n); }; };
  auto updated = [this](int node) {
    const test::RunResult r = Update(node);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  };
  TempFolder outside;
  struct Case {
    const char* name;
    std::function<void(TagUser& caller, TagStatus& status)> board;  // the board before the calls
    std::function<void()> calls;
    // The caller's counters after the calls, the other user's posts and the day totals.
    uint16_t posts, downloads;
    double download_k;
    uint16_t other_posts;
    uint16_t posts_today, downloads_today;
    double download_k_today;
  };
  const Case cases[] = {
      {"a call whose update never ran, then another caller on the node", nullptr,
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", posts(2));
         // The board stopped: no brontupd. The next caller's brontel carries the call back.
         const test::RunResult next = Brontel(1, kOtherRecord);
         EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
         EXPECT_NE(next.err.find("brontel: C:\\NODE1\\EXITINFO.BBS: a call not carried back was found; it is "
                                 "carried back now, before this one\n"),
                   std::string::npos)
             << next.err;
         HostDoor(1, "EXITINFO.BBS", posts(1));
         updated(1);
       },
       7, 4, 100.0, 1, 103, 20, 1000.0},
      {"a kept EXITINFO.BBS after a refusal, then the caller again", nullptr,
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", posts(2));
         {
           test::FileLock other_node(b_.board.Host("TAG\\USER.LST"));
           ASSERT_TRUE(other_node.held());
           EXPECT_EQ(Update(1).exit_code, 204);  // kept, and the batch goes on to the next caller
         }
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", posts(1));
         updated(1);
       },
       8, 4, 100.0, 0, 103, 20, 1000.0},
      {"a pending call that cannot be carried back yet refuses the next one", nullptr,
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", posts(2));
         const std::string exit_info = b_.board.Read("NODE1\\EXITINFO.BBS");
         const std::string note = b_.board.Read("NODE1\\DOORBASE.DAT");
         {
           test::FileLock other_node(b_.board.Host("TAG\\USER.LST"));
           ASSERT_TRUE(other_node.held());
           const test::RunResult next = Brontel(1, kOtherRecord);
           EXPECT_EQ(next.exit_code, 212) << next.out << next.err;
           EXPECT_NE(next.err.find("could not be carried back (brontupd's code 204); this call is refused and the "
                                   "files are kept: run brontupd C:\\NODE1\\ C:\\TAG\\ to see why\n"),
                     std::string::npos)
               << next.err;
         }
         EXPECT_EQ(b_.board.Read("NODE1\\EXITINFO.BBS"), exit_info);
         EXPECT_EQ(b_.board.Read("NODE1\\DOORBASE.DAT"), note);
         updated(1);  // the sysop's rerun
       },
       7, 4, 100.0, 0, 102, 20, 1000.0},
      {"a lower-case link before and after a full call", nullptr,
       [&] {
         const std::string link = b_.board.Host("NODE1\\exitinfo.bbs");
         std::filesystem::create_directories(b_.board.Host("NODE1"));
         std::filesystem::create_symlink("EXITINFO.BBS", link);
         StartCall(1);
         HostDoor(1, "exitinfo.bbs", posts(2));
         updated(1);
         ASSERT_FALSE(std::filesystem::exists(link));  // a link to nothing now
         StartCall(1);
         EXPECT_TRUE(std::filesystem::is_symlink(link));
         EXPECT_TRUE(std::filesystem::is_regular_file(b_.board.Host("NODE1\\EXITINFO.BBS")));
         HostDoor(1, "exitinfo.bbs", posts(1));
         updated(1);
         EXPECT_TRUE(std::filesystem::is_symlink(link));
       },
       8, 4, 100.0, 0, 103, 20, 1000.0},
      {"a link out of the board", nullptr,
       [&] {
         outside.MakeFile("EXITINFO.BBS", "not the board's");
         std::filesystem::create_directories(b_.board.Host("NODE1"));
         std::filesystem::create_symlink(outside.Host("EXITINFO.BBS"), b_.board.Host("NODE1\\EXITINFO.BBS"));
         const test::RunResult r = Brontel(1);
         EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
         EXPECT_NE(r.err.find("EXITINFO.BBS is a symbolic link to " + outside.Host("EXITINFO.BBS") +
                              ", outside the folders of the drive table"),
                   std::string::npos)
             << r.err;
         EXPECT_EQ(outside.ReadFile("EXITINFO.BBS"), "not the board's");
         EXPECT_TRUE(std::filesystem::is_symlink(b_.board.Host("NODE1\\EXITINFO.BBS")));
       },
       5, 4, 100.0, 0, 100, 20, 1000.0},
      {"a door that keeps 16 characters of the name",
       [](TagUser& caller, TagStatus&) { caller.Set(TagUser::RealName, "CHRISTOPHER RICHARDSON"); },
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", [](QbbsUser& u) {
           u.Set(QbbsUser::Name, "Christopher Rich");
           u.Set(QbbsUser::MsgsPosted, u.Get(QbbsUser::MsgsPosted) + 2);
         });
         updated(1);
         const std::vector<QbbsUser> users = b_.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
         ASSERT_GT(users.size(), kCallerRecord - 1);
         EXPECT_EQ(users[kCallerRecord - 1].Get(QbbsUser::Name), "CHRISTOPHER RICHARDSON");
       },
       7, 4, 100.0, 0, 102, 20, 1000.0},
      {"a door that keeps 15 characters of the name is refused",
       [](TagUser& caller, TagStatus&) { caller.Set(TagUser::RealName, "CHRISTOPHER RICHARDSON"); },
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", [](QbbsUser& u) {
           u.Set(QbbsUser::Name, "Christopher Ric");
           u.Set(QbbsUser::MsgsPosted, u.Get(QbbsUser::MsgsPosted) + 2);
         });
         EXPECT_EQ(Update(1).exit_code, 210);
         EXPECT_TRUE(b_.board.Exists("NODE1\\EXITINFO.BBS"));
       },
       5, 4, 100.0, 0, 100, 20, 1000.0},
      {"a call that changes nothing keeps a fractional DownloadK",
       [](TagUser& caller, TagStatus& status) {
         caller.Set(TagUser::DownloadK, 100000.5);
         status.Set(TagStatus::DownloadKToday, 1000.25);
       },
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", [](QbbsUser&) {});
         updated(1);
       },
       5, 4, 100000.5, 0, 100, 20, 1000.25},
      {"a door that lowers the counters below zero",
       [](TagUser& caller, TagStatus& status) {
         caller.Set(TagUser::Downloads, 1);
         status.Set(TagStatus::DownloadsToday, 3);
         status.Set(TagStatus::DownloadKToday, 250.0);
       },
       [&] {
         StartCall(1);
         HostDoor(1, "EXITINFO.BBS", [](QbbsUser& u) {
           u.Set(QbbsUser::DownloadCount, static_cast<uint16_t>(u.Get(QbbsUser::DownloadCount) - 5));
           u.Set(QbbsUser::DownloadKTotal, static_cast<uint16_t>(u.Get(QbbsUser::DownloadKTotal) - 300));
         });
         updated(1);
       },
       5, 0, 0.0, 0, 100, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    std::filesystem::remove_all(b_.board.Host("QBBS\\MSG"));
    std::filesystem::create_directories(b_.board.Host("QBBS\\MSG"));
    TagUser caller = Caller();
    TagStatus status = Status();
    if (c.board) c.board(caller, status);
    SetCaller(caller);
    b_.board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status});
    const TagUser other = b_.board.ReadRecord<TagUser>("TAG\\USER.LST", kOtherRecord);
    AddNode(1);

    c.calls();

    ExpectCounters(caller, c.posts, c.downloads, c.download_k, 40000, 7);
    TagUser other_expected = other;
    other_expected.Set(TagUser::Posts, c.other_posts);
    EXPECT_TRUE(b_.board.ReadRecord<TagUser>("TAG\\USER.LST", kOtherRecord) == other_expected);
    TagStatus status_expected = status;
    status_expected.Set(TagStatus::PostsToday, c.posts_today);
    status_expected.Set(TagStatus::DownloadsToday, c.downloads_today);
    status_expected.Set(TagStatus::DownloadKToday, c.download_k_today);
    ExpectDayTotals(c.posts_today, c.downloads_today, c.download_k_today);
    EXPECT_TRUE(Status() == status_expected) << "another byte of STATUS.DAT changed";
  }
}

// brontupd stopped at each step that changes a file (as when the board goes
// down), and the next caller's brontel on the node: the call is carried back
// exactly once, whatever the step, and the next call is counted too.
TEST_F(DoorCallTest, AnUpdateStoppedAtAnyStepIsCarriedBackByTheNextCall) {
  constexpr size_t kOtherRecord = 3;
  constexpr int kKilled = 128 + 9;
  bool ran_through = false;
  int stopped_runs = 0;
  for (int step = 1; !ran_through && step <= 40; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    Reset();
    AddNode(1);
    const TagUser caller = Caller();
    StartCall(1);
    Door(1, {2, 1, 30, -10});
    std::vector<std::string> env = UpdateEnvironment();
    env.push_back("BRONT_TEST_FAULT=op=change,n=" + std::to_string(step) + ",kill");
    test::RunOptions options;
    options.args = {"C:\\NODE1", "C:\\TAG"};
    options.cwd = b_.board.root();
    options.environment = env;
    const test::RunResult stopped = test::RunProgram("brontupd", options);
    ran_through = stopped.exit_code == 0;
    if (!ran_through) {
      ASSERT_EQ(stopped.exit_code, kKilled) << stopped.out << stopped.err;
      ++stopped_runs;
    }

    StartCall(1, kOtherRecord);
    Door(1, {1, 0, 0, 0});
    const test::RunResult r = Update(1);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ExpectCounters(caller, 7, 5, 130.0, 39990, 7);
    EXPECT_EQ(b_.board.ReadRecord<TagUser>("TAG\\USER.LST", kOtherRecord).Get(TagUser::Posts), 1);
    ExpectDayTotals(103, 21, 1030.0);
  }
  EXPECT_TRUE(ran_through) << "brontupd changed files at more steps than tried";
  EXPECT_GE(stopped_runs, 3) << "the update passed fewer steps than it has";
  std::printf("brontupd stopped at each of its %d steps\n", stopped_runs);
}

// What happens to the files of a call, in order, as inotify reports it.
class FileEvents {
 public:
  FileEvents() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileEvents() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Events of a folder's entries are named by the entry, those of a file by `label`.
  void Watch(const std::string& host_path, uint32_t mask, const std::string& label) {
    const int wd = inotify_add_watch(fd_, host_path.c_str(), mask);
    if (wd >= 0) labels_.emplace_back(wd, label);
  }
  std::vector<std::string> Read() {
    std::vector<std::string> events;
    alignas(inotify_event) char buf[4096];
    for (ssize_t got; (got = read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        std::string name = e->len > 0 ? std::string(e->name) : Label(e->wd);
        if (e->mask & IN_DELETE) events.push_back("delete " + name);
        if (e->mask & IN_MOVED_FROM) events.push_back("rename " + name);
        if (e->mask & IN_MODIFY) events.push_back("write " + name);
        if (e->mask & IN_CLOSE_WRITE) events.push_back("close " + name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return events;
  }

 private:
  std::string Label(int wd) const {
    for (const auto& [w, label] : labels_)
      if (w == wd) return label;
    return "?";
  }
  int fd_;
  std::vector<std::pair<int, std::string>> labels_;
};

// The order of the update's transaction (update_journal.h): the records are
// written, then EXITINFO.BBS is renamed (the call is carried back), USER.LST
// is let go, and only then do brontel's note, the journal (beside
// STATUS.DAT) and the mark go.
TEST_F(DoorCallTest, TheFilesOfAnUpdateChangeInASafeOrder) {
  AddNode(1);
  StartCall(1);
  Door(1, {2, 1, 30, -10});
  FileEvents events;
  ASSERT_TRUE(events.ok());
  events.Watch(b_.board.Host("NODE1"), IN_DELETE | IN_MOVED_FROM, "");
  events.Watch(b_.board.Host("TAG\\STATUS.DAT"), IN_MODIFY, "STATUS.DAT");
  events.Watch(b_.board.Host("TAG\\USER.LST"), IN_MODIFY | IN_CLOSE_WRITE, "USER.LST");
  events.Watch(b_.board.Host("TAG"), IN_DELETE, "");
  ASSERT_EQ(Update(1).exit_code, 0);
  const std::vector<std::string> expected = {"write STATUS.DAT",
                                             "write USER.LST",
                                             "rename EXITINFO.BBS",
                                             "close USER.LST",
                                             "delete DOORBASE.DAT",
                                             "delete " + UpdateJournal::FileNameFor("C:\\NODE1\\"),
                                             "delete EXITINFO.DON"};
  EXPECT_EQ(events.Read(), expected);
}

// A journal its writer still holds open (an update on another node, past
// its commit) is left to it: brontel goes on beside it without taking the
// update's locks, here while another node reads STATUS.DAT, and brontupd
// carries its own call back without waiting for it. Once no one holds it,
// the journal is hot, and the next brontel deals with it (a torn one goes).
TEST_F(DoorCallTest, AJournalItsWriterHoldsIsLeftToIt) {
  const std::string journal = "TAG\\BU000001.JNL";
  b_.board.Write(journal, "torn");
  AddNode(1);
  {
    test::FileLock writer(b_.board.Host(journal));
    test::FileLock reader(b_.board.Host("TAG\\STATUS.DAT"), F_RDLCK);
    ASSERT_TRUE(writer.held() && reader.held());
    const test::RunResult r = Brontel(1);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(b_.board.Exists(journal));
  }
  {
    Door(1, {2, 0, 0, 0});
    test::FileLock writer(b_.board.Host(journal));
    ASSERT_TRUE(writer.held());
    const test::RunResult r = Update(1);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(Status().Get(TagStatus::PostsToday), 102);
    EXPECT_TRUE(b_.board.Exists(journal));
  }
  Reset();
  AddNode(1);
  const test::RunResult r = Brontel(1);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(b_.board.Exists(journal));
}

// A note from another call (another caller's, or another record's) is not
// used; the update goes on from the record as it stands.
TEST_F(DoorCallTest, ANoteOfAnotherCallIsNotUsed) {
  struct Case {
    const char* name;
    std::function<void(DoorBase&)> change;
  };
  const Case cases[] = {
      {"another record", [](DoorBase& base) { base.Set(DoorBase::RecordNumber, 3); }},
      {"another name", [](DoorBase& base) { base.Set(DoorBase::Name, "MADONNA"); }},
      {"another version", [](DoorBase& base) { base.Set(DoorBase::Version, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    AddNode(1);
    StartCall(1);
    TagUser changed = Caller();
    changed.Set(TagUser::Posts, 8);
    SetCaller(changed);
    Door(1, {2, 0, 0, 0});
    DoorBase base = b_.board.ReadRecord<DoorBase>("NODE1\\DOORBASE.DAT", 0);
    c.change(base);
    b_.board.WriteRecords<DoorBase>("NODE1\\DOORBASE.DAT", {base});
    const TagStatus status_before = Status();
    const test::RunResult r = Update(1);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("C:\\NODE1\\DOORBASE.DAT Belongs To Another Call.. Not Used\n"), std::string::npos)
        << r.out;
    // Measured from the record as it stands (8 posts): the door's 7 is -1.
    EXPECT_EQ(Caller().Get(TagUser::Posts), 7);
    EXPECT_EQ(Status().Get(TagStatus::PostsToday), static_cast<uint16_t>(status_before.Get(TagStatus::PostsToday) - 1));
    EXPECT_FALSE(b_.board.Exists("NODE1\\DOORBASE.DAT"));
  }
}

// An EXITINFO.BBS whose user is not the caller of the record it names is
// refused: nothing is written and it is kept. The name test is the users
// file's: letter case and blanks do not count.
TEST_F(DoorCallTest, AnExitRecordOfNobodyIsRefused) {
  struct Case {
    const char* name;
    int16_t user_index;  // USER.LST record - 1
    std::string user_name;
    bool zeros;  // the whole record 0
    int code;
    std::string err;
  };
  const Case cases[] = {
      {"all zeros", 0, "", true, 210,
       "brontupd: C:\\NODE1\\EXITINFO.BBS: the user \"\" is not \"SYSOP ONE\", the caller of USER.LST record 1\n"},
      {"another user's name", 1, "MADONNA", false, 210,
       "brontupd: C:\\NODE1\\EXITINFO.BBS: the user \"MADONNA\" is not \"JOHN Q PUBLIC\", the caller of USER.LST "
       "record 2\n"},
      {"the caller's name on another record", 2, "JOHN Q PUBLIC", false, 210,
       "brontupd: C:\\NODE1\\EXITINFO.BBS: the user \"JOHN Q PUBLIC\" is not \"MADONNA\", the caller of USER.LST "
       "record 3\n"},
      {"the name in small letters", 1, "john q public", false, 0, ""},
      {"the name with other blanks", 1, " JOHNQ  PUBLIC", false, 0, ""},
  };
  AddNode(1);
  b_.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", {QbbsUser{}, QbbsUser{}, QbbsUser{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExitInfo info;
    if (!c.zeros) {
      QbbsUser user;
      user.Set(QbbsUser::Name, c.user_name);
      user.Set(QbbsUser::MsgsPosted, 5);
      user.Set(QbbsUser::DownloadCount, 4);
      user.Set(QbbsUser::DownloadKTotal, 100);
      user.Set(QbbsUser::Credit, 32000);
      user.Set(QbbsUser::Pending, 7);
      SetExitUser(info, user);
      info.Set(ExitInfo::UserIndex, c.user_index);
    }
    b_.board.WriteRecords<ExitInfo>("NODE1\\EXITINFO.BBS", {info});
    const std::string exit_info = b_.board.Read("NODE1\\EXITINFO.BBS");
    const std::string user_list = b_.board.Read("TAG\\USER.LST");
    const std::string status = b_.board.Read("TAG\\STATUS.DAT");
    const std::string users_bbs = b_.board.Read("QBBS\\MSG\\USERS.BBS");
    const test::RunResult r = Update(1);
    EXPECT_EQ(r.exit_code, c.code) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(b_.board.Read("TAG\\USER.LST"), user_list);
    EXPECT_EQ(b_.board.Read("TAG\\STATUS.DAT"), status);
    if (c.code == 0) {
      EXPECT_FALSE(b_.board.Exists("NODE1\\EXITINFO.BBS"));
      continue;
    }
    const std::string record = std::to_string(c.user_index + 1);
    EXPECT_EQ(r.out, "C:\\NODE1\\EXITINFO.BBS Belongs To Nobody!.. Its User Is Not The Caller Of USER.LST Record " +
                         record +
                         "\nUpdate Not Completed!!!\n"
                         "C:\\NODE1\\EXITINFO.BBS Kept.. Run Brontupd Again When The Problem Is Fixed\n");
    EXPECT_EQ(b_.board.Read("NODE1\\EXITINFO.BBS"), exit_info);
    EXPECT_EQ(b_.board.Read("QBBS\\MSG\\USERS.BBS"), users_bbs);
  }
}

}  // namespace
}  // namespace bront
