// brontsample and brontdump run as a sysop runs them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TestBoard;

// Runs one tool with a limit of 60 seconds and hands back its exit code and both output streams,
// which the tests below judge.
RunResult RunTool(const std::string& program, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  options.timeout_seconds = 60;
  return RunProgram(program, options);
}

// Takes a snapshot of a folder as path and contents, so that two boards, or one board before and
// after a run, can be compared with ==. Folders are entered with empty contents, so an added or
// missing empty folder also makes a difference.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string bytes;
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files[fs::relative(entry.path(), root).string()] = bytes;
  }
  return files;
}

TEST(BrontsampleRunTest, SameCommandWritesTheSameBytes) {
  TestBoard first, second, other;
  const std::vector<std::string> size = {"--users", "60", "--file-areas", "5", "--files-per-area", "9"};
  // The sizes are the same for all three runs; only the seed and the folder vary, so a difference
  // between trees can come only from the seed.
  auto args = [&](const std::string& seed, const std::string& folder) {
    std::vector<std::string> all = size;
    all.insert(all.end(), {"--seed", seed, folder});
    return all;
  };
  RunResult a = RunTool("brontsample", args("42", first.root()));
  ASSERT_EQ(a.exit_code, 0) << a.err;
  EXPECT_NE(a.out.find("60 users"), std::string::npos) << a.out;
  ASSERT_EQ(RunTool("brontsample", args("42", second.root())).exit_code, 0);
  ASSERT_EQ(RunTool("brontsample", args("43", other.root())).exit_code, 0);
  auto tree = Tree(first.root());
  EXPECT_EQ(tree, Tree(second.root()));
  // Guards against a seed that is accepted but ignored, which the equality above would not notice.
  EXPECT_NE(tree, Tree(other.root()));
  for (const char* file : {"TAG/STATUS.DAT", "TAG/USER.LST", "TAG/MODEM.DAT", "TAG/MBOARDS.DAT", "TAG/FBOARDS.DAT",
                           "TAG/MSGS/MSGINFO.BBS", "QBBS/SLK.DAT", "FILES/AREA0000/AREA0000.DIR", "TAG/A1.DIR",
                           "TAG/FILES/A2.DIR", "TAG/UTIL/A3.DIR"}) {
    // count() leaves the map alone, where operator[] would add a missing file as an empty entry.
    EXPECT_TRUE(tree.count(file)) << file;
  }
  // The list holds one record more than --users asks for: 60 + 1 = 61 records of 585 bytes, 35685
  // bytes in all.
  EXPECT_EQ(tree["TAG/USER.LST"].size(), 61u * 585);
}

// A command line that cannot be used ends with exit code 1. Code 2 is for a well-formed command
// that meets a problem in the files or folders, as in the tests with an unwritable folder or a
// damaged file.
TEST(BrontsampleRunTest, WrongCommandLinesAreRefused) {
  TestBoard board;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // A missing value, a word and a negative seed all get the "needs a number" message, while 0
  // users is a number and is refused by its range instead.
  const std::vector<Case> cases = {
      {{}, "FOLDER is missing"},
      {{"--users"}, "--users needs a number"},
      {{"--users", "many", board.root()}, "--users needs a number"},
      {{"--users", "0", board.root()}, "--users must lie between 1 and"},
      {{"--seed", "-1", board.root()}, "--seed needs a number"},
      {{"--colour", board.root()}, "unknown option --colour"},
      {{board.root(), board.root()}, "only one FOLDER"},
  };
  for (const Case& c : cases) {
    RunResult result = RunTool("brontsample", c.args);
    EXPECT_EQ(result.exit_code, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // The cases that name a folder all name this one, so a single look after the loop covers them.
  EXPECT_FALSE(fs::exists(board.Host("TAG"))) << "a refused command wrote a board";

  RunResult help = RunTool("brontsample", {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("C:\\TAG\\MSGS\\"), std::string::npos);
  EXPECT_NE(help.out.find("C:\\QBBS\\"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the program's name and a space.
  EXPECT_EQ(RunTool("brontsample", {"--version"}).out.rfind("brontsample ", 0), 0u);
}

TEST(BrontsampleRunTest, UnwritableFolderIsAProblemExit) {
  TestBoard board;
  board.Write("TAKEN", "a file where a folder on the way should be");
  // The command itself is well formed, so this is exit code 2: BOARD cannot be made below TAKEN,
  // which is a plain file.
  RunResult result = RunTool("brontsample", {board.Host("TAKEN/BOARD")});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("cannot make the folder"), std::string::npos) << result.err;
}

// Where brontsample may write and where it must refuse, changing nothing.
TEST(BrontsampleRunTest, WritesOnlyIntoNewEmptyOrItsOwnFolders) {
  const std::vector<std::string> small = {"--users", "5", "--file-areas", "2", "--files-per-area", "3"};
  // Larger than `small` in users, areas and files per area, so that replacing this board with a
  // small one leaves old files and folders to be removed. The seed differs too, so contents left
  // over from it would show.
  const std::vector<std::string> larger = {"--users", "9", "--file-areas", "5", "--files-per-area", "4", "--seed", "2"};
  // Takes the options by value, so the shared lists `small` and `larger` stay unchanged between
  // cases.
  auto with = [](std::vector<std::string> options, std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  struct Case {
    const char* name;
    // Prepares the folder (the board's root) before the run.
    std::function<void(const TestBoard&)> prepare;
    bool replace;
    int exit_code;
    const char* message;  // on standard error when refused
  };
  // Builds the earlier board for the cases that need one. A failed ASSERT in here leaves only the
  // lambda, not the whole test.
  auto sample = [&](const TestBoard& board) {
    ASSERT_EQ(RunTool("brontsample", with(larger, {board.root()})).exit_code, 0);
  };
  const std::vector<Case> cases = {
      {"empty folder", [](const TestBoard&) {}, false, 0, ""},
      {"empty folder, --replace", [](const TestBoard&) {}, true, 0, ""},
      {"foreign file", [](const TestBoard& b) { b.Write("NOTES.TXT", "mine"); }, false, 1, "already holds NOTES.TXT"},
      {"foreign file, --replace", [](const TestBoard& b) { b.Write("NOTES.TXT", "mine"); }, true, 1,
       "no BRONTSMP.TXT"},
      {"a live board's lower-case tag", [](const TestBoard& b) { b.Write("tag/user.lst", "users"); }, false, 1,
       "already holds tag/"},
      {"a board brontsample wrote", sample, false, 1, "give --replace"},
      {"a board brontsample wrote, --replace", sample, true, 0, ""},
      {"its board with a file added",
       [&](const TestBoard& b) {
         sample(b);
         // QBBS belongs to the board but this file is not in the marker, and one unlisted file is
         // enough for a refusal.
         b.Write("QBBS/QUICKCFG.DAT", "added");
       },
       true, 1, "holds QBBS/QUICKCFG.DAT, which brontsample did not write"},
      {"its board beside a lower-case tag",
       [&](const TestBoard& b) {
         sample(b);
         // Paths are compared with their case, so "tag/" is not the listed "TAG/". The case needs
         // a file system that keeps the two names apart.
         b.MakeDir("tag");
       },
       true, 1, "holds tag/, which"},
      {"its board with a file where its folder was",
       [&](const TestBoard& b) {
         sample(b);
         // The folder has to go before a file can take its name. The marker lists the folder with
         // a final '/', so the plain "TAG/TEMP" counts as something brontsample did not write.
         fs::remove_all(b.Host("TAG/TEMP"));
         b.Write("TAG/TEMP", "a file");
       },
       true, 1, "holds TAG/TEMP, which"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to every failure reported in this round of the loop.
    SCOPED_TRACE(c.name);
    TestBoard board;
    c.prepare(board);
    // Taken after the preparation and before the run, so it holds exactly what a refused run must
    // leave behind.
    const auto before = Tree(board.root());
    RunResult result = RunTool("brontsample", with(small, c.replace ? std::vector<std::string>{"--replace", board.root()}
                                                                     : std::vector<std::string>{board.root()}));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(Tree(board.root()), before) << "a refused run changed the folder";
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      // One newline means the refusal is a single line, with no second message or usage text after
      // it.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      continue;
    }
    // Written as into a new folder: the same tree, the earlier board's extra areas gone.
    TestBoard fresh;
    // Neither NEW nor BOARD exists yet, so this run also shows that missing parent folders are
    // made.
    const std::string missing = fresh.Host("NEW/BOARD");
    ASSERT_EQ(RunTool("brontsample", with(small, {missing})).exit_code, 0);
    // Both runs use the same sizes and no --seed, so the trees must agree byte for byte, marker
    // included. After --replace over the larger board, a leftover area or an old marker line would
    // break the equality.
    EXPECT_EQ(Tree(board.root()), Tree(missing));
  }
}

TEST(BrontsampleRunTest, ReplaceRefusesAFolderWithoutItsMarkerAndKeepsWorkingAfterwards) {
  TestBoard board;
  ASSERT_EQ(RunTool("brontsample", {"--users", "3", board.root()}).exit_code, 0);
  // Succeeds because the first run left a marker that lists the whole board; the refusal below is
  // thus due to the missing marker alone.
  ASSERT_EQ(RunTool("brontsample", {"--users", "3", "--replace", board.root()}).exit_code, 0);
  // The board's own files are all still there, but without the marker nothing shows that
  // brontsample wrote them.
  fs::remove(board.Host("BRONTSMP.TXT"));
  const auto before = Tree(board.root());
  RunResult result = RunTool("brontsample", {"--users", "3", "--replace", board.root()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("no BRONTSMP.TXT"), std::string::npos) << result.err;
  EXPECT_EQ(Tree(board.root()), before);
}

// The sample board's every file read back through brontdump.
TEST(BrontdumpRunTest, DecodesEveryFileOfTheSampleBoard) {
  TestBoard board;
  ASSERT_EQ(RunTool("brontsample", {"--users", "25", "--file-areas", "4", "--files-per-area", "6", board.root()}).exit_code,
            0);
  struct Expect {
    const char* path;
    const char* type;
    int records;
  };
  // Several counts follow from the sizes given above: 25 users make 26 records in USER.LST, 4
  // areas make 4 in FBOARDS.DAT, and 6 files per area make 7 in each DIR file.
  const std::vector<Expect> files = {
      {"TAG/STATUS.DAT", "STATUS.DAT", 1},   {"TAG/USER.LST", "USER.LST", 26},
      {"TAG/MODEM.DAT", "MODEM.DAT", 2},     {"TAG/MBOARDS.DAT", "MBOARDS.DAT", 11},
      {"TAG/FBOARDS.DAT", "FBOARDS.DAT", 4}, {"FILES/AREA0000/AREA0000.DIR", "DIR", 7},
      {"TAG/A1.DIR", "DIR", 7},              {"TAG/FILES/A2.DIR", "DIR", 7},
      {"TAG/UTIL/A3.DIR", "DIR", 7},         {"QBBS/SLK.DAT", "SLK.DAT", 1},
  };
  for (const Expect& e : files) {
    RunResult text = RunTool("brontdump", {board.Host(e.path)});
    EXPECT_EQ(text.exit_code, 0) << e.path << "\n" << text.err;
    // A clean decode leaves standard error empty, so a warning with exit code 0 would also fail
    // here.
    EXPECT_EQ(text.err, "");
    RunResult as_json = RunTool("brontdump", {"--json", board.Host(e.path)});
    ASSERT_EQ(as_json.exit_code, 0) << e.path;
    // parse throws on malformed text, so output that is not JSON fails the test at this point.
    json parsed = json::parse(as_json.out);
    EXPECT_EQ(parsed["type"], e.type) << e.path;
    EXPECT_EQ(parsed["record_count"], e.records) << e.path;
    EXPECT_EQ(parsed["records"].size(), static_cast<size_t>(e.records));
    // The key must be present with an empty array; a missing key would read as null and not
    // compare equal.
    EXPECT_EQ(parsed["problems"], json::array());
  }

  // The sysop is user 1, and STATUS.DAT names the same sysop.
  json status = json::parse(RunTool("brontdump", {"--json", board.Host("TAG/STATUS.DAT")}).out);
  json sysop = json::parse(RunTool("brontdump", {"--json", "--record", "1", board.Host("TAG/USER.LST")}).out);
  // Stops here unless --record narrowed the output to one record, because the lines below index
  // element 0.
  ASSERT_EQ(sysop["records"].size(), 1u);
  EXPECT_EQ(sysop["records"][0]["fields"]["RealName"], status["records"][0]["fields"]["SysopName"]);
  EXPECT_EQ(sysop["records"][0]["fields"]["SecLevel"], 255);
  EXPECT_EQ(sysop["records"][0]["fields"]["UserNumber"], 1);
  EXPECT_EQ(sysop["records"][0]["fields"]["AccessFlags"], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Run without --show-passwords, brontdump prints asterisks in place of the password.
  EXPECT_EQ(sysop["records"][0]["fields"]["Password"], "********");
  EXPECT_EQ(status["records"][0]["fields"]["MainAddress"], "1:234/56.0");

  // Several files at once, as one JSON array.
  json both = json::parse(
      RunTool("brontdump", {"--json", board.Host("TAG/MODEM.DAT"), board.Host("QBBS/SLK.DAT")}).out);
  // One file gives a JSON object, as the loop above reads it by key; two files give an array with
  // one element per file.
  ASSERT_TRUE(both.is_array());
  EXPECT_EQ(both.size(), 2u);
}

TEST(BrontdumpRunTest, DamagedAndUnknownFilesEndWithAProblemCode) {
  TestBoard board;
  // The file name is enough to pick the type, so the complaint is about the length: 1000 bytes
  // against the 6253 of one record.
  board.Write("TAG/STATUS.DAT", std::string(1000, 'x'));
  board.Write("TAG/NOTES.TXT", "hello");
  RunResult short_file = RunTool("brontdump", {board.Host("TAG/STATUS.DAT")});
  EXPECT_EQ(short_file.exit_code, 2);
  EXPECT_NE(short_file.err.find("shorter than its one record of 6253 bytes"), std::string::npos) << short_file.err;
  RunResult unknown = RunTool("brontdump", {board.Host("TAG/NOTES.TXT")});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("unknown kind of file"), std::string::npos);
  // --as gets the same file past the unknown-type message, and the record length is then what
  // stops it: 5 is no multiple of 36.
  RunResult forced = RunTool("brontdump", {"--as", "ALIAS.BBS", board.Host("TAG/NOTES.TXT")});
  EXPECT_EQ(forced.exit_code, 2);  // 5 bytes: no whole 36-byte record
  EXPECT_NE(forced.err.find("not a whole number of 36-byte records"), std::string::npos) << forced.err;
}

TEST(BrontdumpRunTest, WrongCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // X is never created: these command lines must be refused for their options, with exit code 1,
  // and not for a file that cannot be opened. A negative record number counts as no number at all.
  const std::vector<Case> cases = {
      {{}, "no FILE named"},
      {{"--as"}, "--as needs a TYPE"},
      {{"--as", "PICTURE.GIF", "X"}, "unknown TYPE PICTURE.GIF"},
      {{"--record", "-2", "X"}, "--record needs a number"},
      {{"--record", "x", "X"}, "--record needs a number"},
      {{"--verbose", "X"}, "unknown option --verbose"},
  };
  for (const Case& c : cases) {
    RunResult result = RunTool("brontdump", c.args);
    EXPECT_EQ(result.exit_code, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  RunResult help = RunTool("brontdump", {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--show-passwords"), std::string::npos);
  EXPECT_EQ(RunTool("brontdump", {"--version"}).out.rfind("brontdump ", 0), 0u);
}

}  // namespace
}  // namespace bront
