// End to end: brontupd run as the board runs it, after a door that changed
// the exit record, on a small board in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/encodings.h"
#include "postdoor/door_board_test_util.h"
#include "postdoor/spawned_run_test_util.h"

namespace bront::test {
namespace {

const std::string kSeparator = "[<><><><><><><><><><><><><><><><><><><><><><><><><><><><]";
const std::string kUpdateNotCompleted = "Update Not Completed!!!";
// Names C:\QBBS because the refusal cases keep the exit record in that folder. The tests compare
// whole screen lines, so the wording and spelling here must match the program's output exactly.
const std::string kKeptLine = "C:\\QBBS\\EXITINFO.BBS Kept.. Run Brontupd Again When The Problem Is Fixed";

// Reals are compared as their six stored bytes, not as doubles, so an expected value must be right
// to the last bit. 2.5 and -2.5 differ only in the top bit of the last byte, the sign. 2.4 has no
// exact binary form, which is why its lowest mantissa byte is rounded up from 0x99 to 0x9A.
constexpr Real48Bytes kReal0{0, 0, 0, 0, 0, 0};
constexpr Real48Bytes kReal1{0x81, 0, 0, 0, 0, 0};
constexpr Real48Bytes kReal2Point4{0x82, 0x9A, 0x99, 0x99, 0x99, 0x19};
constexpr Real48Bytes kReal2Point5{0x82, 0, 0, 0, 0, 0x20};
constexpr Real48Bytes kRealMinus2Point5{0x82, 0, 0, 0, 0, 0xA0};
constexpr Real48Bytes kReal3{0x82, 0, 0, 0, 0, 0x40};
constexpr Real48Bytes kReal6{0x83, 0, 0, 0, 0, 0x40};
constexpr Real48Bytes kReal7{0x83, 0, 0, 0, 0, 0x60};
constexpr Real48Bytes kReal10{0x84, 0, 0, 0, 0, 0x20};
constexpr Real48Bytes kReal11{0x84, 0, 0, 0, 0, 0x30};
constexpr Real48Bytes kReal100{0x87, 0, 0, 0, 0, 0x48};
constexpr Real48Bytes kReal100Point5{0x87, 0, 0, 0, 0, 0x49};
constexpr Real48Bytes kReal149Point5{0x88, 0, 0, 0, 0x80, 0x15};
constexpr Real48Bytes kReal500{0x89, 0, 0, 0, 0, 0x7A};
constexpr Real48Bytes kReal1000{0x8A, 0, 0, 0, 0, 0x7A};
constexpr Real48Bytes kReal1049{0x8B, 0, 0, 0, 0x20, 0x03};

// The bytes brontupd may change: three day totals, five caller counters.
const std::vector<std::pair<size_t, size_t>> kStatusChanges = {
    {offsets::kDownloadKToday, 6}, {offsets::kPostsToday, 2}, {offsets::kDownloadsToday, 2}};
// Gives the offset and length of each counter field of one USER.LST record, counted from the start
// of the file. Records lie back to back, so record 2 starts at 2 * TagUser::kSize.
// ExpectSameExcept then lets only these bytes differ.
std::vector<std::pair<size_t, size_t>> CallerChanges(size_t record) {
  size_t base = record * TagUser::kSize;
  return {{base + offsets::kDownloadK, 6}, {base + offsets::kPosts, 2},  {base + offsets::kDownloads, 2},
          {base + offsets::kCredits, 2},   {base + offsets::kDebits, 2}};
}

// A board with four USER.LST records (0 template, 1 sysop, 2 the caller, 3
// another user) and their three USERS.BBS records; the caller is USERS.BBS
// position 1, so EXITINFO.BBS carries UserIndex 1.
class PostDoorTest : public ::testing::Test {
 protected:
  // The two numbers differ by one because USER.LST starts with a template record that USERS.BBS
  // lacks: USER.LST record = UserIndex + 1. Change them together.
  static constexpr int16_t kCallerIndex = 1;
  static constexpr size_t kCallerRecord = 2;

  // Sets the default story of a run: tag_ is what the caller's record held before the door, door_
  // is what the exit record brings back. A test that wants other numbers changes these fields
  // before it calls WriteBoard, since the files are built from them there.
  PostDoorTest() {
    status_ = MakeStatus(100, 20, kReal1000);
    tag_ = {10, 5, kReal100Point5, 50, 7};
    door_ = {13, 8, 150, 40, 9};
  }

  // Builds every file anew from status_, tag_ and door_, overwriting what an earlier run left and
  // bringing back the EXITINFO.BBS that a successful run deletes. The records it builds stay in
  // users_, qbbs_users_ and exit_info_ as the "before" picture the Expect helpers compare with, so
  // a test that changes a file by hand must keep these in step or compare with its own copy.
  void WriteBoard() {
    users_ = {MakeTagUser(0, "", {}), MakeTagUser(1, "THE SYSOP", {1, 2, kReal3, 3, 4}),
              MakeTagUser(2, "Caller Two", tag_), MakeTagUser(3, "SOMEONE ELSE", {5, 6, kReal7, 8, 9})};
    qbbs_users_ = {MakeQbbsUser(0), MakeQbbsUser(1), MakeQbbsUser(2)};
    exit_info_ = MakeExitInfo(kCallerIndex, door_);
    board_.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status_});
    board_.WriteRecords("TAG\\USER.LST", users_);
    board_.WriteRecords("QBBS\\MSG\\USERS.BBS", qbbs_users_);
    board_.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {MakeConfig(kMsgBaseDir)});
    board_.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {exit_info_});
  }

  // Without arguments this passes the two usual directories. Run({}) is different: it passes an
  // empty list, so the program gets no parameters at all.
  RunResult Run(std::vector<std::string> args = {kDoorDir, kTagDir}) { return RunUpdate(board_, std::move(args)); }

  std::string StatusFile() const { return board_.Read("TAG\\STATUS.DAT"); }
  std::string UserList() const { return board_.Read("TAG\\USER.LST"); }
  std::string CallerBytes() const { return UserList().substr(kCallerRecord * TagUser::kSize, TagUser::kSize); }

  // The caller's USERS.BBS position now holds the door's copy; the others are as they were.
  void ExpectUsersBbsReplaced() const {
    // Starts from the records WriteBoard wrote and swaps in one, so the comparison also fails if a
    // neighbouring record is touched or the file changes length.
    std::vector<QbbsUser> expected = qbbs_users_;
    expected[kCallerIndex] = ExitUser(exit_info_);
    ExpectSameBytes(board_.Read("QBBS\\MSG\\USERS.BBS"), Bytes(expected));
  }

  // What the door did is in the caller's record; nothing else of USER.LST moved.
  void ExpectCallerHoldsDoorCounters() const {
    // The kilobyte total is allowed to change but its value is not checked here, because it is not
    // a plain copy of the door's number: it keeps the fraction the door never saw. Tests that care
    // about it read kDownloadK themselves.
    std::string after = UserList();
    size_t base = kCallerRecord * TagUser::kSize;
    EXPECT_EQ(WordAt(after, base + offsets::kPosts), door_.msgs_posted);
    EXPECT_EQ(WordAt(after, base + offsets::kDownloads), door_.download_count);
    EXPECT_EQ(WordAt(after, base + offsets::kCredits), door_.credit);
    EXPECT_EQ(WordAt(after, base + offsets::kDebits), door_.pending);
    ExpectSameExcept(Bytes(users_), after, CallerChanges(kCallerRecord));
  }

  TestBoard board_;
  // Inputs of WriteBoard: status_, tag_ and door_ may be changed before it is called.
  TagStatus status_;
  TagCounters tag_;
  DoorCounters door_;
  // Results of WriteBoard: these are filled there and are empty or unset until then, so the Expect
  // helpers are of use only after it.
  std::vector<TagUser> users_;
  std::vector<QbbsUser> qbbs_users_;
  ExitInfo exit_info_;
};

TEST_F(PostDoorTest, CarriesTheDoorRunIntoEveryFile) {
  WriteBoard();
  RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;

  // The whole screen is compared, blank lines included, so an extra or missing line anywhere fails
  // the test. The DLK line shows 150 although the caller's record ends at 149.5, since the screen
  // has whole kilobytes only.
  std::vector<std::string> expected_screen = {
      "", "", "Share Detected.. File Sharing Established", "", "",
      "     Updating User Information For:", "",
      "     User    Caller Two",
      "     Debits  9",
      "     Credits 40",
      "     Posts   13",
      "     DLs     8",
      "     DLK     150",
      kSeparator,
      "     System DLs Today     23",
      "     System DLK Today     1049",
      "     System Posts Today   103",
      "",
      "     Done....."};
  EXPECT_EQ(ScreenLines(result.out), expected_screen);

  // Day totals: 100 + 13 - 10 posts, 20 + 8 - 5 downloads, 1000 + 150 - 101 KB
  // (the caller's 100.5 KB given to the door as 101, rounded half away from zero).
  std::string status = StatusFile();
  EXPECT_EQ(WordAt(status, offsets::kPostsToday), 103);
  EXPECT_EQ(WordAt(status, offsets::kDownloadsToday), 23);
  EXPECT_EQ(RealAt(status, offsets::kDownloadKToday), kReal1049);
  // Beyond the three totals the status record must be the same byte for byte.
  ExpectSameExcept(Bytes(status_), status, kStatusChanges);

  ExpectCallerHoldsDoorCounters();
  // 100.5 + 150 - 101: the half the door never saw stays.
  EXPECT_EQ(RealAt(CallerBytes(), offsets::kDownloadK), kReal149Point5);
  ExpectUsersBbsReplaced();
  // A successful run removes the exit record, so the same door run is not picked up a second time.
  EXPECT_FALSE(board_.Exists("QBBS\\EXITINFO.BBS"));
}

// One row of the day total table: the totals before the run, the caller's counters before and
// after the door, and the totals expected afterwards. The kilobytes are expected twice, as the
// stored real and as the rounded text on the screen, because the two can differ.
struct DayTotalCase {
  const char* name;
  uint16_t posts_today;
  uint16_t downloads_today;
  Real48Bytes download_k_today;
  TagCounters tag;
  DoorCounters door;
  uint16_t expected_posts_today;
  uint16_t expected_downloads_today;
  Real48Bytes expected_download_k_today;
  const char* shown_download_k_today;
};

// Each total is today + door - TAG, kept within its range. Posts 65535 + 11 - 10 would be 65536
// and stop at 65535; 2 + 5 - 10 would be -3 and stop at 0. For kilobytes the TAG value is first
// rounded, half away from zero: 2.5 counts as 3, so 10 + 3 - 3 = 10; 2.4 counts as 2, so 10 + 3 -
// 2 = 11; -2.5 counts as -3, so 0 + 0 + 3 = 3. In the last two rows nothing is added, so the
// stored 2.5 stays as it is and only its screen text is rounded.
const DayTotalCase kDayTotalCases[] = {
    {"posts stop at 65535", 65535, 20, kReal1000, {10, 5, kReal100, 50, 7}, {11, 5, 100, 50, 7},
     65535, 20, kReal1000, "1000"},
    {"door values below TAG values stop at 0", 2, 0, kReal10, {10, 3, kReal7, 1, 1}, {5, 1, 3, 1, 1},
     0, 0, kReal6, "6"},
    {"caller's half kilobyte rounds up", 7, 7, kReal10, {1, 1, kReal2Point5, 0, 0}, {1, 1, 3, 0, 0},
     7, 7, kReal10, "10"},
    {"caller's 2.4 kilobytes round down", 7, 7, kReal10, {1, 1, kReal2Point4, 0, 0}, {1, 1, 3, 0, 0},
     7, 7, kReal11, "11"},
    {"negative half rounds away from zero", 0, 0, kReal0, {0, 0, kRealMinus2Point5, 0, 0}, {0, 0, 0, 0, 0},
     0, 0, kReal3, "3"},
    {"kilobytes today stop at 0", 0, 0, kReal1, {0, 0, kReal500, 0, 0}, {0, 0, 0, 0, 0},
     0, 0, kReal0, "0"},
    {"nothing done in the door, 2.5 shown as 3", 100, 20, kReal2Point5, {10, 5, kReal100, 50, 7},
     {10, 5, 100, 40, 9}, 100, 20, kReal2Point5, "3"},
    {"nothing done in the door, 2.4 shown as 2", 100, 20, kReal2Point4, {10, 5, kReal100, 50, 7},
     {10, 5, 100, 40, 9}, 100, 20, kReal2Point4, "2"},
};

TEST_F(PostDoorTest, DayTotalsGrowByTheDoorRun) {
  for (const DayTotalCase& c : kDayTotalCases) {
    // Puts the row's name into each failure message, as all rows share the same checks.
    SCOPED_TRACE(c.name);
    // The three inputs must be set before WriteBoard, which turns them into files and into the
    // expected bytes used further down.
    status_ = MakeStatus(c.posts_today, c.downloads_today, c.download_k_today);
    tag_ = c.tag;
    door_ = c.door;
    WriteBoard();
    RunResult result = Run();
    EXPECT_EQ(result.exit_code, 0) << result.out;

    std::string status = StatusFile();
    EXPECT_EQ(WordAt(status, offsets::kPostsToday), c.expected_posts_today);
    EXPECT_EQ(WordAt(status, offsets::kDownloadsToday), c.expected_downloads_today);
    EXPECT_EQ(RealAt(status, offsets::kDownloadKToday), c.expected_download_k_today);
    ExpectSameExcept(Bytes(status_), status, kStatusChanges);
    // HasLine is given the complete line with its padding, so a shifted column fails as well as a
    // wrong number.
    EXPECT_TRUE(HasLine(result.out, "     System DLK Today     " + std::string(c.shown_download_k_today)))
        << result.out;
    EXPECT_TRUE(HasLine(result.out, "     System Posts Today   " + std::to_string(c.expected_posts_today)));
    EXPECT_TRUE(HasLine(result.out, "     System DLs Today     " + std::to_string(c.expected_downloads_today)));
    // Credits and debits are copied even when nothing else changed.
    ExpectCallerHoldsDoorCounters();
  }
}

// The caller's total is a real and may go above 65535, the most a 16-bit word can hold. Here
// 65000.4 + 65535 - 65000 = 65535.4, which must be stored without being cut to the word's limit
// and without losing the .4.
TEST_F(PostDoorTest, CallerKilobytesTakeTheDoorValueAsAReal) {
  // 65000.4 KB given to the door as 65000; it downloaded 535 KB: 65535.4.
  Real48::Encode(65000.4, tag_.download_k.data());
  door_.download_k_total = 65535;
  WriteBoard();
  ASSERT_EQ(Run().exit_code, 0);
  // The expected bytes come from the encoder, since .4 has no exact binary form to write out by
  // hand.
  Real48Bytes expected{};
  Real48::Encode(65535.4, expected.data());
  EXPECT_EQ(RealAt(CallerBytes(), offsets::kDownloadK), expected);
}

// The order of the lines is fixed by the program, not by the list it is given:
// "share,os2,desqview,windows" is reported as Windows, DesqView, OS2, Share. An empty list gives
// no detection line.
TEST_F(PostDoorTest, DetectedEnvironmentsAreReportedInTheirOrder) {
  struct Case {
    const char* env;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"share,os2,desqview,windows",
       {"Windows Detected... Direct Video Off, Win Puase Active",
        "DesqView Detected... Direct Video Off, DV pause Active..",
        "OS2 Detected... Direct Video Off, pause Active..", "Share Detected.. File Sharing Established"}},
      {"os2", {"OS2 Detected... Direct Video Off, pause Active.."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    WriteBoard();
    // The environment is put together here rather than by Run, because each case needs its own
    // BRONT_ENV.
    std::vector<std::string> env = board_.Environment();
    env.push_back(std::string("BRONT_ENV=") + c.env);
    RunResult result = RunUpdate(board_, {kDoorDir, kTagDir}, env);
    EXPECT_EQ(result.exit_code, 0);
    std::vector<std::string> screen = ScreenLines(result.out);
    ASSERT_GE(screen.size(), 4 + c.lines.size());
    // Two empty lines, the detections, two empty lines, the heading.
    std::vector<std::string> head(screen.begin(), screen.begin() + static_cast<long>(c.lines.size()) + 5);
    std::vector<std::string> expected = {"", ""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.insert(expected.end(), {"", "", "     Updating User Information For:"});
    EXPECT_EQ(head, expected);
  }
}

// Each refusal ends with its code and its message; nothing of USER.LST and
// STATUS.DAT has changed, and EXITINFO.BBS is still there to run again with.
class PostDoorRefusalTest;

// One way for a run to be refused. damage gets the fixture and its board after the whole board has
// been written, so it states only what differs from a good one; args, code and screen are what the
// program is given and must answer. users_bbs_replaced chooses between the two USERS.BBS checks at
// the end of RunCase.
struct RefusalCase {
  const char* name;
  std::function<void(PostDoorRefusalTest&, TestBoard&)> damage;
  std::vector<std::string> args;
  int code;
  std::vector<std::string> screen;
  bool users_bbs_replaced;
  std::string cwd = "";  // below the board's root; empty: the root
};

// The helpers are public because the damage functions reach the fixture through a reference to
// this class, where protected members are closed to them. Those that replace a record also update
// the fixture's copy of it, so memory and file agree.
class PostDoorRefusalTest : public PostDoorTest {
 public:
  // Changes the record in memory only; Rewrite must follow to bring it to the file.
  void set_caller_index(int16_t index) { exit_info_.Set(ExitInfo::UserIndex, index); }
  void Rewrite() { board_.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {exit_info_}); }
  void set_user_list(std::vector<TagUser> users) {
    users_ = std::move(users);
    board_.WriteRecords("TAG\\USER.LST", users_);
  }
  const std::vector<TagUser>& users() const { return users_; }
  void set_status(const TagStatus& status) {
    status_ = status;
    board_.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status_});
  }
  // Hands out a copy, so a damage function edits it freely and puts it in force with set_status.
  TagStatus status() const { return status_; }
  void RunCase(const RefusalCase& c);
};

// Runs one case in a fixed order: rebuild the board, damage it, take copies of the files, run,
// compare. The copies are taken after the damage, so a file that was damaged on purpose must also
// come through the run unchanged.
void PostDoorRefusalTest::RunCase(const RefusalCase& c) {
  // Each case starts from the same whole board.
  std::filesystem::remove_all(board_.Host("QBBS"));
  // Both folders go completely, not just their files: one case leaves a directory named
  // EXITINFO.BBS, and a file of that name could not be written over it.
  std::filesystem::remove_all(board_.Host("TAG"));
  // status_ is the one input a case may have changed, through set_status. WriteBoard rebuilds the
  // user and exit records itself but writes status_ as it finds it, so a changed PathD would
  // otherwise carry over into the following cases.
  status_ = MakeStatus(100, 20, kReal1000);
  WriteBoard();
  c.damage(*this, board_);
  // Asks for a regular file, not mere existence, because in one case the name belongs to a
  // directory, which has no bytes to compare.
  const bool had_exit_info = std::filesystem::is_regular_file(board_.Host("QBBS\\EXITINFO.BBS"));
  const std::string exit_info_before = had_exit_info ? board_.Read("QBBS\\EXITINFO.BBS") : "";
  // An empty string stands for "no STATUS.DAT", and the comparison after the run is then left out.
  const std::string status_before = board_.Exists("TAG\\STATUS.DAT") ? StatusFile() : "";
  const std::string users_before = UserList();
  const std::string qbbs_before = board_.Read("QBBS\\MSG\\USERS.BBS");

  RunOptions options;
  options.args = c.args;
  // A case's cwd is handed to the run unchanged, as with the root of another board in the test for
  // relative directories.
  options.cwd = c.cwd.empty() ? board_.root() : c.cwd;
  options.environment = RunEnvironment(board_);
  RunResult result = RunProgram("brontupd", options);

  EXPECT_EQ(result.exit_code, c.code) << result.out << result.err;
  EXPECT_EQ(ScreenLines(result.out), c.screen);
  if (had_exit_info) {
    ExpectSameBytes(board_.Read("QBBS\\EXITINFO.BBS"), exit_info_before);
  }
  if (!status_before.empty()) {
    ExpectSameBytes(StatusFile(), status_before);
  }
  ExpectSameBytes(UserList(), users_before);
  if (c.users_bbs_replaced) {
    ExpectUsersBbsReplaced();
  } else {
    ExpectSameBytes(board_.Read("QBBS\\MSG\\USERS.BBS"), qbbs_before);
  }
}

// The program's checks show in the codes: 203 for a missing exit record, 206 for one that cannot
// be read whole, 201 and 207 for STATUS.DAT missing or short, 202 for USER.LST not found, 208 for
// a caller that USER.LST does not hold. The line saying that EXITINFO.BBS was kept is absent for
// 203, where there is none to keep.
TEST_F(PostDoorRefusalTest, EachRefusalKeepsEverythingForAnotherRun) {
  auto nothing = [](PostDoorRefusalTest&, TestBoard&) {};
  const RefusalCase cases[] = {
      {"no EXITINFO.BBS",
       [](PostDoorRefusalTest&, TestBoard& board) { std::remove(board.Host("QBBS\\EXITINFO.BBS").c_str()); },
       {kDoorDir, kTagDir}, 203,
       {"C:\\QBBS\\EXITINFO.BBS Does Not Exist!.. Check Path and Try Again"}, false},
      {"EXITINFO.BBS one byte short",
       [](PostDoorRefusalTest&, TestBoard& board) {
         // One byte below the record size is the nearest length that must be refused: 643 bytes
         // where 644 are needed.
         board.Write("QBBS\\EXITINFO.BBS", board.Read("QBBS\\EXITINFO.BBS").substr(0, ExitInfo::kSize - 1));
       },
       {kDoorDir, kTagDir}, 206,
       {"C:\\QBBS\\EXITINFO.BBS Is Too Short!.. One Record Is 644 Bytes", kUpdateNotCompleted, kKeptLine},
       false},
      {"EXITINFO.BBS empty",
       [](PostDoorRefusalTest&, TestBoard& board) { board.Write("QBBS\\EXITINFO.BBS", ""); },
       {kDoorDir, kTagDir}, 206,
       {"C:\\QBBS\\EXITINFO.BBS Is Too Short!.. One Record Is 644 Bytes", kUpdateNotCompleted, kKeptLine},
       false},
      {"EXITINFO.BBS is a directory",
       [](PostDoorRefusalTest&, TestBoard& board) {
         // The file has to go first, as a directory cannot be made under a name already taken.
         std::remove(board.Host("QBBS\\EXITINFO.BBS").c_str());
         board.MakeDir("QBBS\\EXITINFO.BBS");
       },
       {kDoorDir, kTagDir}, 206,
       {"C:\\QBBS\\EXITINFO.BBS Could Not Be Read!.. access denied", kUpdateNotCompleted, kKeptLine}, false},
      {"no STATUS.DAT in the status directory", nothing, {kDoorDir, "C:\\NOWHERE"}, 201,
       {"C:\\NOWHERE\\STATUS.DAT Is Not Valid!.. Check Command Line and Try Again", kKeptLine}, false},
      {"STATUS.DAT one byte short",
       [](PostDoorRefusalTest&, TestBoard& board) {
         // Again the nearest length that is too short, 6252 of 6253 bytes.
         board.Write("TAG\\STATUS.DAT", board.Read("TAG\\STATUS.DAT").substr(0, TagStatus::kSize - 1));
       },
       {kDoorDir, kTagDir}, 207,
       {"C:\\TAG\\STATUS.DAT Is Too Short!.. One Record Is 6253 Bytes", kUpdateNotCompleted, kKeptLine}, false},
      {"USER.LST where STATUS.DAT does not point",
       [](PostDoorRefusalTest& r, TestBoard&) {
         // USER.LST is looked for in the folder named by PathD in STATUS.DAT, not in the one on
         // the command line. The file itself stays in TAG, so RunCase can still compare it.
         TagStatus status = r.status();
         status.Set(TagStatus::PathD, "C:\\ELSEWHERE\\");
         r.set_status(status);
       },
       {kDoorDir, kTagDir}, 202,
       {"USER.LST Is Not Valid!.. Check The Commadline and Try again", kKeptLine}, false},
      {"UserIndex -1 names record 0, which is no caller",
       [](PostDoorRefusalTest& r, TestBoard&) {
         r.set_caller_index(-1);
         r.Rewrite();
       },
       {kDoorDir, kTagDir}, 208,
       {"C:\\TAG\\USER.LST Has No Caller Record 0!.. Its Callers Are 1 To 3", kUpdateNotCompleted, kKeptLine},
       false},
      {"UserIndex beyond the end of USER.LST",
       [](PostDoorRefusalTest& r, TestBoard&) {
         // UserIndex 3 means record 3 + 1 = 4, the first one past the board's records 0 to 3.
         r.set_caller_index(3);
         r.Rewrite();
       },
       {kDoorDir, kTagDir}, 208,
       {"C:\\TAG\\USER.LST Has No Caller Record 4!.. Its Callers Are 1 To 3", kUpdateNotCompleted, kKeptLine},
       false},
      {"UserIndex far beyond every file",
       [](PostDoorRefusalTest& r, TestBoard&) {
         // The largest 16-bit index: 32767 + 1 = 32768 no longer fits a signed 16-bit number, so
         // the sum must be made in a wider type or the message would show a negative record.
         r.set_caller_index(32767);
         r.Rewrite();
       },
       {kDoorDir, kTagDir}, 208,
       {"C:\\TAG\\USER.LST Has No Caller Record 32768!.. Its Callers Are 1 To 3", kUpdateNotCompleted,
        kKeptLine},
       false},
      {"USER.LST holding the template record only",
       [](PostDoorRefusalTest& r, TestBoard&) {
         // With only record 0 left there is no range of callers to name, so the message has
         // another ending than in the cases above.
         r.set_user_list({r.users()[0]});
       },
       {kDoorDir, kTagDir}, 208,
       {"C:\\TAG\\USER.LST Has No Caller Record 2!.. It Holds No Callers", kUpdateNotCompleted, kKeptLine},
       false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunCase(c);
  }
}

TEST_F(PostDoorRefusalTest, RelativeDirectoriesNeedACurrentDirectoryOnADrive) {
  // The program runs in a folder that no drive holds, so "QBBS" leads nowhere.
  TestBoard elsewhere;
  // The directories are relative and the run starts in the other board's root, while the
  // environment still describes this board's drives. The refusal does not print the line about the
  // kept file, yet RunCase still checks that EXITINFO.BBS is unchanged.
  RefusalCase c{"current directory on no drive",
                [](PostDoorRefusalTest&, TestBoard&) {},
                {"QBBS", "TAG"},
                209,
                {"The Current Directory Is On No Drive!.. Set BRONT_DRIVE_C (Or The BRONT_DRIVE_x Of Its Drive) "
                 "To A Folder Holding It",
                 kUpdateNotCompleted},
                false,
                elsewhere.root()};
  RunCase(c);
}

// The exit record is kept after a refusal so that the run can be repeated. This shows that the
// refused run had not counted anything yet: the posts come to 103, as after a single run, and not
// to 106.
TEST_F(PostDoorTest, RunningAgainAfterARefusalCountsTheDoorRunOnce) {
  WriteBoard();
  std::remove(board_.Host("TAG\\STATUS.DAT").c_str());
  ASSERT_EQ(Run().exit_code, 201);
  // The same record is put back, so the second run differs from the first only in finding
  // STATUS.DAT.
  board_.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status_});

  ASSERT_EQ(Run().exit_code, 0);
  EXPECT_EQ(WordAt(StatusFile(), offsets::kPostsToday), 103);
  EXPECT_EQ(RealAt(StatusFile(), offsets::kDownloadKToday), kReal1049);

  // The same exit record once more (a run repeated by hand): the caller's
  // record already holds the door's values, so the day totals stay.
  board_.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {exit_info_});
  // Taken after the good run, because this time nothing may change at all. Posts: 103 + 13 - 13 =
  // 103. Kilobytes: the caller's 149.5 now rounds to 150, so the day total is 1049 + 150 - 150 and
  // the caller's own is 149.5 + 150 - 150.
  const std::string status_before = StatusFile();
  const std::string users_before = UserList();
  RunResult again = Run();
  EXPECT_EQ(again.exit_code, 0);
  ExpectSameBytes(StatusFile(), status_before);
  ExpectSameBytes(UserList(), users_before);
  EXPECT_TRUE(HasLine(again.out, "     System Posts Today   103"));
}

// Each form must lead to the same two folders. It is enough to check that the exit record is gone
// and that the posts were counted, as the first test covers the full result.
TEST_F(PostDoorTest, DirectoryParametersInEveryForm) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"without trailing backslashes", {"C:\\QBBS", "C:\\TAG"}},
      {"in lower case", {"c:\\qbbs\\", "c:\\tag"}},
      {"relative to the current directory", {"QBBS", "TAG\\"}},
      {"host paths", {board_.Host("QBBS"), board_.Host("TAG") + "/"}},
      {"with a parameter too many", {kDoorDir, kTagDir, "EXTRA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each form, since the run before it has deleted EXITINFO.BBS and raised the day
    // totals.
    WriteBoard();
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_FALSE(board_.Exists("QBBS\\EXITINFO.BBS"));
    EXPECT_EQ(WordAt(StatusFile(), offsets::kPostsToday), 103);
  }
}

TEST_F(PostDoorTest, WithoutParametersTheRootOfTheCurrentDriveIsUsed) {
  // Nothing in C:\ yet.
  RunResult missing = Run({});
  // With no parameters the message names "\EXITINFO.BBS", without a drive letter.
  EXPECT_EQ(missing.exit_code, 203);
  EXPECT_EQ(ScreenLines(missing.out),
            std::vector<std::string>{"\\EXITINFO.BBS Does Not Exist!.. Check Path and Try Again"});

  // Everything in C:\: EXITINFO.BBS, QUICKCFG.DAT, STATUS.DAT, USER.LST, USERS.BBS.
  status_.Set(TagStatus::PathD, "C:\\");
  WriteBoard();
  // Copies the files to the root and leaves the originals in their folders, so that the checks can
  // tell which set the program used.
  for (const char* name : {"TAG\\STATUS.DAT", "TAG\\USER.LST", "QBBS\\EXITINFO.BBS"}) {
    std::string file = board_.Read(name);
    // Cuts off the folder at the first backslash: "TAG\USER.LST" becomes "USER.LST" in the root.
    board_.Write(std::string(name).substr(std::string(name).find('\\') + 1), file);
  }
  board_.WriteRecords<QuickCfg>("QUICKCFG.DAT", {MakeConfig("C:\\")});
  board_.WriteRecords("USERS.BBS", qbbs_users_);
  RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_FALSE(board_.Exists("EXITINFO.BBS"));
  // The exit record in the QBBS folder is still there, so the run worked on the root's copy.
  EXPECT_TRUE(board_.Exists("QBBS\\EXITINFO.BBS"));
  EXPECT_EQ(WordAt(board_.Read("STATUS.DAT"), offsets::kPostsToday), 103);
  EXPECT_EQ(WordAt(board_.Read("USER.LST"), kCallerRecord * TagUser::kSize + offsets::kPosts), 13);
  EXPECT_EQ(board_.Read("USERS.BBS").substr(kCallerIndex * QbbsUser::kSize, QbbsUser::kSize),
            Bytes(ExitUser(exit_info_)));
}

// USERS.BBS is the door's mirror: when its record cannot be replaced the TAG
// files are updated all the same.
TEST_F(PostDoorTest, UsersBbsThatCannotBeUpdatedDoesNotStopTheUpdate) {
  // change makes USERS.BBS or the way to it unusable. Some of these situations pass in silence and
  // some leave a note on the screen, but the exit code is 0 for all of them.
  struct Case {
    const char* name;
    std::function<void(TestBoard&)> change;
    std::string note;  // empty: no note
  };
  const Case cases[] = {
      {"no QUICKCFG.DAT",
       [](TestBoard& board) { std::remove(board.Host("QBBS\\QUICKCFG.DAT").c_str()); }, ""},
      {"no USERS.BBS where QUICKCFG.DAT points",
       [](TestBoard& board) { board.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {MakeConfig("C:\\EMPTY\\")}); },
       ""},
      {"USERS.BBS shorter than the caller's position",
       [](TestBoard& board) { board.Write("QBBS\\MSG\\USERS.BBS", Bytes(MakeQbbsUser(0))); },
       "C:\\QBBS\\MSG\\USERS.BBS Has No Record 1.. Not Updated"},
      {"QUICKCFG.DAT too short",
       [](TestBoard& board) { board.Write("QBBS\\QUICKCFG.DAT", std::string(100, 'Q')); },
       "C:\\QBBS\\QUICKCFG.DAT Is Too Short!.. One Record Is 2084 Bytes.. USERS.BBS Not Updated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBoard();
    c.change(board_);
    // Read after the change, so the shortened USERS.BBS must stay short: the run may not add the
    // missing record to it.
    const std::string qbbs_before = board_.Read("QBBS\\MSG\\USERS.BBS");
    RunResult result = Run();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    ExpectSameBytes(board_.Read("QBBS\\MSG\\USERS.BBS"), qbbs_before);
    // A USERS.BBS that is not where QUICKCFG.DAT points must not be created there.
    EXPECT_FALSE(board_.Exists("C:\\EMPTY\\USERS.BBS"));
    EXPECT_EQ(WordAt(StatusFile(), offsets::kPostsToday), 103);
    ExpectCallerHoldsDoorCounters();
    std::vector<std::string> screen = ScreenLines(result.out);
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(screen.back(), "     Done.....");
    // The screen ends with a blank line and "Done.....", so the third line from the end is the
    // last message before them. With no note that is the posts total; a note comes after the
    // totals and takes this place.
    EXPECT_EQ(screen[screen.size() - 3], c.note.empty() ? "     System Posts Today   103" : c.note);
  }
}

// Writes that keep failing (no file may reach beyond a limit, as on a full
// disk): what failed, "Update Not Completed!!!", exit 205, EXITINFO.BBS kept,
// and what was written put back, so that USER.LST and STATUS.DAT are as
// before and a run without the fault gives the result of an undisturbed one.
TEST_F(PostDoorTest, AWriteThatKeepsFailingPutsBackWhatItWrote) {
  // The limit is in bytes and holds for every file of the run. caller_record chooses where in
  // USER.LST the caller lies, and so whether that record is within reach of the limit.
  struct Case {
    const char* name;
    size_t caller_record;
    long file_size_limit;
    std::vector<std::string> failure_lines;
  };
  const std::string status_fails = "C:\\TAG\\STATUS.DAT Could Not Be Written!.. disk write error";
  const Case cases[] = {
      // STATUS.DAT's record reaches past the limit, so its day totals are
      // written (the first 4096 bytes) and must be put back; the put-back
      // fails past the limit too, but writes the same first bytes.
      {"STATUS.DAT fails", 2, 4096,
       {status_fails, "C:\\TAG\\STATUS.DAT Could Not Be Put Back!.. disk write error"}},
      // STATUS.DAT is written whole, then the caller's record, which lies
      // wholly beyond the limit, fails: STATUS.DAT is put back, and the
      // caller's record, which nothing reached, needs no putting back.
      {"USER.LST fails after STATUS.DAT was written", 11, 6300,
       {"C:\\TAG\\USER.LST Could Not Be Written!.. disk write error"}},
      // Nothing of STATUS.DAT's day totals reached the file.
      {"both beyond the limit", 2, 1000, {status_fails}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBoard();
    // A local copy is extended, up to the caller's record, which for record 11 means twelve
    // records. The fixture's users_ keeps the small list, so its Expect helpers do not fit this
    // test and the files are compared with copies read below.
    std::vector<TagUser> users = users_;
    while (users.size() <= c.caller_record) users.push_back(MakeTagUser(static_cast<int>(users.size()), "U", {}));
    users[c.caller_record] = MakeTagUser(static_cast<int>(c.caller_record), "Caller", tag_);
    board_.WriteRecords("TAG\\USER.LST", users);
    // UserIndex is one less than the USER.LST record, so record 11 is index 10. USERS.BBS has only
    // three records, and in that case its update is passed over without stopping the run.
    ExitInfo info = MakeExitInfo(static_cast<int16_t>(c.caller_record - 1), door_);
    board_.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {info});
    const std::string exit_info = board_.Read("QBBS\\EXITINFO.BBS");
    const std::string user_list = UserList();
    const std::string status = StatusFile();

    // The same board undisturbed.
    TestBoard undisturbed;
    // Both boards start from the same bytes, which makes the second one a measure for what the
    // first must hold once the fault is gone.
    for (const char* name : {"TAG\\STATUS.DAT", "TAG\\USER.LST", "QBBS\\EXITINFO.BBS", "QBBS\\QUICKCFG.DAT",
                             "QBBS\\MSG\\USERS.BBS"}) {
      undisturbed.Write(name, board_.Read(name));
    }
    ASSERT_EQ(RunUpdate(undisturbed, {kDoorDir, kTagDir}).exit_code, 0);

    // Started through SpawnedRun because this run needs the file size limit, set for the child
    // process alone; the test can still write its own files.
    SpawnedRun run({.args = {kDoorDir, kTagDir},
                    .cwd = board_.root(),
                    .environment = RunEnvironment(board_),
                    .file_size_limit = c.file_size_limit});
    ASSERT_TRUE(run.started());
    std::string out;
    EXPECT_EQ(run.Finish(&out), 205);
    // From here on each failure also prints the program's screen.
    SCOPED_TRACE(out);
    // Only the end of the screen is compared: a blank line, what failed, and the two closing
    // lines. A put-back that fails has its own line, so a case without one also shows that no such
    // failure was reported.
    std::vector<std::string> expected_tail = {""};
    expected_tail.insert(expected_tail.end(), c.failure_lines.begin(), c.failure_lines.end());
    expected_tail.insert(expected_tail.end(), {kUpdateNotCompleted, kKeptLine});
    std::vector<std::string> screen = ScreenLines(out);
    ASSERT_GE(screen.size(), expected_tail.size());
    EXPECT_EQ(std::vector<std::string>(screen.end() - static_cast<long>(expected_tail.size()), screen.end()),
              expected_tail);
    EXPECT_FALSE(HasLine(out, "     Done....."));
    ExpectSameBytes(board_.Read("QBBS\\EXITINFO.BBS"), exit_info);
    ExpectSameBytes(UserList(), user_list);
    ExpectSameBytes(StatusFile(), status);

    // The same board once more without the limit. If the failed run had left a part of its totals
    // behind, they would be counted twice here and the files would differ from the undisturbed
    // ones.
    RunResult again = Run();
    EXPECT_EQ(again.exit_code, 0) << again.out;
    for (const char* name : {"TAG\\STATUS.DAT", "TAG\\USER.LST", "QBBS\\MSG\\USERS.BBS"}) {
      SCOPED_TRACE(name);
      ExpectSameBytes(board_.Read(name), undisturbed.Read(name));
    }
    EXPECT_FALSE(board_.Exists("QBBS\\EXITINFO.BBS"));
  }
}

// An open that no other node can clear (no permission, a read-only disk)
// is named at once, at whichever file it meets, and never called a lock:
// each open of a run fails in turn with EACCES, then with EROFS.
TEST_F(PostDoorTest, AnOpenNoNodeCanClearIsNamedAtOnce) {
  WriteBoard();
  // A file of the board into which a fault-free run counts its opens. That count gives the range
  // of the loop below, so an open added to the program is tried too without a change here.
  const std::string count = board_.Host("OPENS");
  std::vector<std::string> counting = RunEnvironment(board_);
  counting.push_back("BRONT_TEST_FAULT=op=open,count=" + count);
  ASSERT_EQ(RunUpdate(board_, {kDoorDir, kTagDir}, counting).exit_code, 0);
  // The leading "0" turns an empty reading into 0, which the next check reports, where std::stoi
  // would throw.
  const int opens = std::stoi("0" + board_.Read("OPENS"));
  // Guards against a count that did not work: with 0 opens the loops would run through without
  // testing anything.
  ASSERT_GE(opens, 5);
  int named = 0;
  for (const char* errno_name : {"EACCES", "EROFS"}) {
    const std::string error = errno_name;
    for (int n = 1; n <= opens; ++n) {
      SCOPED_TRACE(error + " at open " + std::to_string(n));
      // Each round needs the board whole again, since a round whose fault did not stop the run has
      // updated the files and removed EXITINFO.BBS.
      WriteBoard();
      const std::string user_list = UserList();
      // The 2000 is the retry time in milliseconds. It is made long on purpose, so that a single
      // wait would break the limit of 1900 below.
      std::vector<std::string> env = RunEnvironment(board_, 2000);
      env.push_back("BRONT_TEST_FAULT=op=open,n=" + std::to_string(n) + ",errno=" + error);
      const auto start = std::chrono::steady_clock::now();
      const RunResult r = RunUpdate(board_, {kDoorDir, kTagDir}, env);
      // Not one spaced retry of 2 seconds was waited.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900)) << r.out;
      EXPECT_FALSE(HasLine(r.out, "USER.LST Locked For Excessive Time.. Exiting!")) << r.out;
      // Not every open ends in 205: a fault at another file may give another code or only a note.
      // Those rounds are held to the time limit and the absence of the lock message; the wording
      // is checked for 205 alone.
      if (r.exit_code == 205) {
        ++named;
        const std::string said = error == "EROFS" ? "disk is write-protected" : "access denied";
        // Either wording is accepted, as 205 can come from the opening or from the writing step.
        // The reason after it must fit the error that was set.
        EXPECT_TRUE(r.out.find("Could Not Be Opened!.. " + said) != std::string::npos ||
                    r.out.find("Could Not Be Written!.. " + said) != std::string::npos)
            << r.out;
        ExpectSameBytes(UserList(), user_list);
      }
    }
  }
  // USER.LST and STATUS.DAT, for each error.
  EXPECT_GE(named, 4);
}

// Uses TEST and an empty board: both options must be answered with exit code 0 where there is no
// exit record or any other file to find.
TEST(PostDoorCommandLine, AnswersHelpAndVersion) {
  TestBoard board;
  RunResult help = RunUpdate(board, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: brontupd DOOR-DIRECTORY STATUS-DIRECTORY"), std::string::npos) << help.out;
  RunResult version = RunUpdate(board, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // rfind with position 0 can match only at the very start, so the output must begin with the
  // program's name and a space. The version itself is left open.
  EXPECT_EQ(version.out.rfind("brontupd ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace bront::test
