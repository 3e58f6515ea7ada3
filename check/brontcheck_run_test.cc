// brontcheck on a sample board made by brontsample and brontcfg, whole and
// broken in one way at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "tests/support/plain_user.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront::test {
namespace {

namespace fs = std::filesystem;

// The lists and strings are taken by value and moved on, so a test can write a braced list right
// in the call. The last three arguments have defaults, which lets the usage test at the end pass
// arguments alone.
RunOptions Options(std::vector<std::string> args, std::string cwd = {}, std::vector<std::string> environment = {},
                   bool as_plain_user = false) {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = std::move(cwd);
  options.environment = std::move(environment);
  options.as_plain_user = as_plain_user;
  return options;
}


// A healthy board: the sample board, its limits set and its QuickBBS files built.
class SampleBoard : public TestBoard {
 public:
  // The order matters: brontsample first writes the board into root(), then brontcfg builds on
  // those files. The numbers are relied on further down: 6 users give "callers 1 to 6", and 3 file
  // areas give "none of the 3 file areas' lists found". The results are tested with EXPECT because
  // a gtest ASSERT cannot be used in a constructor, so a failed step is reported and the test body
  // still runs.
  SampleBoard() {
    RunResult made = RunProgram(
        "brontsample", Options({"--users", "6", "--file-areas", "3", "--files-per-area", "4", "--seed", "5", root()}));
    EXPECT_EQ(made.exit_code, 0) << made.err;
    // brontcfg is started inside the QBBS folder and gets only the TAG folder and the message
    // folder, as DOS paths that need the board's environment to be resolved.
    RunResult built = RunProgram("brontcfg", Options({"C:\\TAG\\", "C:\\TAG\\MSGS\\"}, Host("QBBS"), Environment()));
    EXPECT_EQ(built.exit_code, 0) << built.out << built.err;
  }

  // The environment has no default, so each test says which drive table the check sees. The
  // folders default to the DOS paths of the healthy board.
  RunResult Check(std::vector<std::string> environment, bool as_plain_user = false,
                  std::vector<std::string> args = {"C:\\QBBS\\", "C:\\TAG\\"}) const {
    return RunProgram("brontcheck", Options(std::move(args), root(), std::move(environment), as_plain_user));
  }

  // Every file below the board with its bytes, and every folder.
  std::map<std::string, std::string> Snapshot() const {
    // Two snapshots compare equal when the same names hold the same bytes. Times and permissions
    // are not recorded.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root())) {
      // Cutting off the root leaves names relative to the board: with root "/tmp/b", the file
      // "/tmp/b/TAG/USER.LST" is stored as "/TAG/USER.LST".
      const std::string name = entry.path().string().substr(root().size());
      // The link test is needed because is_regular_file follows links: a link to a file would
      // otherwise be read as that file, and a dead link would be noted as a folder.
      if (entry.is_symlink() || !entry.is_regular_file()) {
        files[name] = entry.is_symlink() ? "link" : "folder";
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      files[name] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
  }
};

// Gives the lines that begin with `start`, without their newlines; an empty `start` matches every
// line. "OK a\nWARN b\n" with "WARN" gives just "WARN b", and the newline at the end adds no empty
// line.
std::vector<std::string> Lines(const std::string& text, std::string_view start) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // A last line without a newline still counts: it ends at the end of the text, and `begin` then
    // lands past the end and stops the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

// Both parts must be on one line, so a text reported as WARN does not satisfy a case that expects
// it as FAIL.
bool HasLine(const std::string& text, std::string_view start, std::string_view part) {
  for (const std::string& line : Lines(text, start)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(BrontcheckTest, AHealthyBoardIsAllOkAndUnchanged) {
  SampleBoard board;
  // Taken after the board is built and before the check runs, so any difference later comes from
  // the check itself.
  const std::map<std::string, std::string> before = board.Snapshot();
  const RunResult result = board.Check(board.Environment());
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // Comparing with an empty list, rather than asking whether the list is empty, makes gtest print
  // the offending lines when it fails.
  EXPECT_EQ(Lines(result.out, "WARN"), std::vector<std::string>{}) << result.out;
  EXPECT_EQ(Lines(result.out, "FAIL"), std::vector<std::string>{}) << result.out;
  // "OK" is followed by three spaces: the table pads the verdict to four characters and then adds
  // a separating space.
  for (const char* subject : {"OK   drive table: C: is", "OK   USER.LST: C:\\TAG\\USER.LST, callers 1 to 6",
                              "OK   QUICKCFG.DAT", "OK   message areas", "OK   file areas",
                              "OK   last call: carried back", "OK   file system", "OK   free space", "OK   rights"}) {
    EXPECT_NE(result.out.find(subject), std::string::npos) << subject << "\n" << result.out;
  }
  EXPECT_NE(result.out.find("nothing would break a call"), std::string::npos);
  // In a pipe: no escape sequence.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(board.Snapshot(), before);

  // The JSON form runs on the same board. Its backslashes are doubled by the JSON escaping and
  // doubled again in the C++ literal, so C:\TAG appears with four of them below.
  const RunResult json = board.Check(board.Environment(), false, {"--json", "C:\\QBBS\\", "C:\\TAG\\"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out.rfind("{\"ok\": true, \"findings\": [", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("{\"verdict\": \"OK\", \"subject\": \"USER.LST\", \"fact\": \"C:\\\\TAG\\\\USER.LST"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(board.Snapshot(), before);
}

// One row of the table below: how to damage a fresh board, how to run the check on it, and the one
// line and exit code that must come out. Other lines may appear as well.
struct BrokenBoard {
  const char* what;
  std::function<void(SampleBoard&)> breaks;  // may be empty
  // The environment the check runs in (empty: the board's own).
  std::function<std::vector<std::string>(const SampleBoard&)> environment;
  std::vector<std::string> args;  // empty: C:\QBBS\ C:\TAG\ ; "@X" is the board's host path of X
  // Needed where permission bits decide the result, since root may write a file whatever its mode
  // says.
  bool as_plain_user;
  const char* verdict;  // "FAIL" or "WARN"
  const char* says;     // part of that line
  // Belongs to the whole run, not to the line looked for: the first row expects a WARN but exit
  // code 1, because the same setup also causes the failures of the next two rows.
  int exit_code;
};

// Sets access and modification time to now plus the offset. With 60, MODEM.DAT is dated a minute
// ahead and so is newer than the QUICKCFG.DAT just built.
void SetModified(const std::string& host_path, time_t seconds_from_now) {
  const timespec times[2] = {{time(nullptr) + seconds_from_now, 0}, {time(nullptr) + seconds_from_now, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host_path.c_str(), times, 0), 0) << host_path;
}

TEST(BrontcheckTest, BrokenBoardsAreNamedWithWhatToDo) {
  // Replaces the board's environment instead of adding to it, so no BRONT_DRIVE_x setting is
  // passed on.
  const auto without_drives = [](const SampleBoard&) { return std::vector<std::string>{"BRONT_RETRY_PAUSE_MS=5"}; };
  // Keeps the board's own environment and appends one setting. The inner lambda captures the
  // string by copy because it is called long after with() has returned.
  const auto with = [](std::string setting) {
    return [setting](const SampleBoard& board) {
      std::vector<std::string> environment = board.Environment();
      environment.push_back(setting);
      return environment;
    };
  };
  // The rows are written before any board exists, so its host folders are not known yet; the loop
  // fills in the "@" names for each board.
  const std::vector<std::string> host_paths = {"@QBBS", "@TAG"};
  // Rows do not build on each other, since each gets a new board. The first three use the same
  // setup and look for different lines of its output.
  const BrokenBoard cases[] = {
      {"no drive table: the TAG records' C:\\ paths are the host root's", {}, without_drives, host_paths, false, "WARN",
       "drive table: no BRONT_DRIVE_x is set", 1},
      {"no drive table: no file area list is found", {}, without_drives, host_paths, false, "FAIL",
       "file areas: none of the 3 file areas' lists found", 1},
      {"no drive table: the message base QUICKCFG.DAT names is not there", {}, without_drives, host_paths, false, "FAIL",
       "message base: C:\\TAG\\MSGS\\ (from QUICKCFG.DAT) holds no Hudson base", 1},
      {"a drive of the table that is no folder", {}, with("BRONT_DRIVE_D=/nonexistent/bront"), {}, false, "FAIL",
       "drive table: BRONT_DRIVE_D is /nonexistent/bront, which is no folder", 1},
      {"USER.LST missing", [](SampleBoard& b) { fs::remove(b.Host("TAG/USER.LST")); }, {}, {}, false, "FAIL",
       "USER.LST: not found in the folders STATUS.DAT names", 1},
      {"QUICKCFG.DAT missing", [](SampleBoard& b) { fs::remove(b.Host("QBBS/QUICKCFG.DAT")); }, {}, {}, false, "FAIL",
       "QUICKCFG.DAT: not in C:\\QBBS\\", 1},
      {"QUICKCFG.DAT older than MODEM.DAT", [](SampleBoard& b) { SetModified(b.Host("TAG/MODEM.DAT"), 60); }, {},
       {}, false, "WARN", "QUICKCFG.DAT: older than C:\\TAG\\MODEM.DAT", 0},
      {"no SLK.DAT", [](SampleBoard& b) { fs::remove(b.Host("QBBS/SLK.DAT")); }, {}, {}, false, "WARN",
       "SLK.DAT: not in C:\\QBBS\\: brontcfg gives every level 500 K", 0},
      {"a call not carried back",
       [](SampleBoard& b) {
         // This run leaves a call in EXITINFO.BBS and the row does nothing further with it, which
         // is the state the expected line describes. A failed ASSERT in here leaves only the
         // lambda, not the test.
         const RunResult call = RunProgram(
             "brontel", Options({"0", "60", "2", "X", "X", "1", "0", "0", "C:\\QBBS\\", "C:\\TAG\\", "NONE"}, {},
                                b.Environment()));
         ASSERT_EQ(call.exit_code, 0) << call.out << call.err;
       },
       {}, {}, false, "FAIL", "last call: not carried back: C:\\QBBS\\EXITINFO.BBS holds the call of", 1},
      {"an EXITINFO.BBS of nobody", [](SampleBoard& b) { b.Write("QBBS/EXITINFO.BBS", std::string(644, '\0')); }, {},
       {}, false, "FAIL", "belongs to nobody", 1},
      {"a dead link where a door file goes",
       [](SampleBoard& b) { fs::create_symlink(b.Host("GONE/DORINFO1.DEF"), b.Host("QBBS/DORINFO1.DEF")); }, {}, {},
       false, "FAIL", "dead link: C:\\QBBS\\DORINFO1.DEF is a link to", 1},
      {"a leftover temporary file",
       [](SampleBoard& b) { b.Write("QBBS/MSGCFG.DAT.99999999-0123abcd.tmp", "x"); }, {}, {}, false, "WARN",
       "leftover: C:\\QBBS\\MSGCFG.DAT.99999999-0123abcd.tmp", 0},
      {"two spellings of one name", [](SampleBoard& b) { b.Write("TAG/user.lst", "x"); }, {}, {}, false, "WARN",
       "case duplicates: in C:\\TAG\\: USER.LST, user.lst; the programs use USER.LST", 0},
      {"a read-only USER.LST",
       [](SampleBoard& b) {
         std::string error;
         ASSERT_TRUE(GiveToPlainUser(b.root(), &error)) << error;
         // Mode 0444 takes the write bit from the owner too, so the plain user is refused although
         // the board was given to that user.
         ASSERT_EQ(chmod(b.Host("TAG/USER.LST").c_str(), 0444), 0);
       },
       {}, {}, true, "FAIL", "rights: C:\\TAG\\USER.LST cannot be written by", 1},
      {"a file system whose locks fail", {}, with("BRONT_TEST_FAULT=op=lock,n=1,errno=22,repeat"), {}, false, "FAIL",
       "byte-range locks fail: a lock is refused: Invalid argument", 1},
      {"a serial line that does not exist", {}, with("BRONT_COM2=/dev/bront-no-such-line"), {}, false, "FAIL",
       "serial line: BRONT_COM2 is /dev/bront-no-such-line, which is no device", 1},
      {"host paths without a drive table are taken as C:\\ paths of the host root", {}, without_drives,
       {"/nonexistent/bront/QBBS", "/nonexistent/bront/TAG"}, false, "FAIL",
       "the QuickBBS folder: C:\\NONEXISTENT\\BRONT\\QBBS\\", 1},
  };
  // Looked up once, but its error is tested only in a row that needs the plain user, so the rows
  // before it run without one.
  const PlainUser plain_user = ThePlainUser();
  for (const BrokenBoard& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_plain_user) {
      ASSERT_EQ(plain_user.error, "");
    }
    SampleBoard board;
    // Calling an empty std::function throws, so rows without damage are skipped here.
    if (c.breaks) c.breaks(board);
    // Taken after the damage, which is therefore part of the state the check must leave alone.
    const std::map<std::string, std::string> before = board.Snapshot();
    std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"C:\\QBBS\\", "C:\\TAG\\"} : c.args;
    for (std::string& arg : args) {
      // "@TAG" becomes the host path of this board's TAG folder; DOS paths and plain host paths
      // pass unchanged.
      if (arg[0] == '@') arg = board.Host(arg.substr(1));
    }
    const RunResult result =
        board.Check(c.environment ? c.environment(board) : board.Environment(), c.as_plain_user, args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_TRUE(HasLine(result.out, c.verdict, c.says)) << result.out;
    // Every WARN and FAIL says what to do.
    const std::vector<std::string> all = Lines(result.out, "");
    // The action must be on the very next line, and ASSERT_LT keeps that index inside the list.
    // The summary line also contains "WARN" and "FAIL" but begins with a count, so it is not taken
    // for a finding.
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].rfind("WARN", 0) == 0 || all[i].rfind("FAIL", 0) == 0) {
        ASSERT_LT(i + 1, all.size());
        EXPECT_EQ(all[i + 1].rfind("     -> ", 0), 0u) << all[i];
      }
    }
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// The slips the check warns of, made with brontcfg: a run that finds none of
// the message areas, or none of the file areas, that the old MSGCFG.DAT or
// FILECFG.DAT holds writes nothing and keeps every file.
TEST(BrontcfgSlipTest, ARunThatFindsNoneOfTheAreasKeepsEveryFile) {
  struct Slip {
    const char* what;
    bool forget_drive_table;  // host paths given, BRONT_DRIVE_C forgotten
    bool remove_lists;        // every file area's TAG list gone
    const char* says;
  };
  // In both rows the SampleBoard constructor has already run brontcfg with success, so there are
  // old files to keep when the second run finds nothing.
  const Slip slips[] = {
      {"the drive table forgotten: every Hudson board names another folder", true, false,
       "brontcfg: none of the message areas was found; C:\\"},
      {"no file area's list where TAG says", false, true,
       "brontcfg: none of the file areas was found; C:\\QBBS\\FILECFG.DAT and the other files are kept"},
  };
  for (const Slip& slip : slips) {
    SCOPED_TRACE(slip.what);
    SampleBoard board;
    // The paths are gathered first and removed afterwards, because it is unspecified whether a
    // directory iterator notices changes made while it walks.
    if (slip.remove_lists) {
      std::vector<fs::path> lists;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board.root())) {
        if (entry.path().extension() == ".DIR") lists.push_back(entry.path());
      }
      // Without a list to remove, the row would run on an undamaged board and test nothing.
      ASSERT_FALSE(lists.empty());
      for (const fs::path& list : lists) fs::remove(list);
    }
    const std::map<std::string, std::string> before = board.Snapshot();
    // The first form names the right folders as host paths but passes no drive setting; the second
    // repeats the constructor's command exactly, so only the removed lists differ.
    const RunResult again =
        slip.forget_drive_table
            ? RunProgram("brontcfg", Options({board.Host("TAG"), board.Host("TAG/MSGS")}, board.Host("QBBS"),
                                             {"BRONT_RETRY_PAUSE_MS=5"}))
            : RunProgram("brontcfg", Options({"C:\\TAG\\", "C:\\TAG\\MSGS\\"}, board.Host("QBBS"), board.Environment()));
    EXPECT_EQ(again.exit_code, 206) << again.out << again.err;
    EXPECT_NE(again.err.find(slip.says), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("check the drive table (BRONT_DRIVE_C"), std::string::npos) << again.err;
    EXPECT_NE(again.out.find("Check The Drive Table: BRONT_DRIVE_C Must Be The Host Folder The Board Sees As C:"),
              std::string::npos)
        << again.out;
    // A run that stops must not also announce success.
    EXPECT_EQ(again.out.find("Conversion Complete"), std::string::npos);
    EXPECT_EQ(board.Snapshot(), before);
  }
}

// No board is needed, as the arguments alone decide. The cases are no folder, one folder, a
// misspelled option before two good folders, and one argument too many. Exit code 2 keeps a wrong
// command line apart from the 0 and 1 of a finished check.
TEST(BrontcheckTest, ACommandLineItCannotTakeGetsTheUsage) {
  const std::vector<std::string> wrong[] = {{}, {"C:\\QBBS\\"}, {"--jsno", "C:\\QBBS\\", "C:\\TAG\\"},
                                            {"C:\\QBBS\\", "C:\\TAG\\", "MORE"}};
  for (const std::vector<std::string>& args : wrong) {
    const RunResult result = RunProgram("brontcheck", Options(args));
    EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(result.err, "usage: brontcheck [--json] QBBSDIR TAGDIR\n");
  }
}

}  // namespace
}  // namespace bront::test
