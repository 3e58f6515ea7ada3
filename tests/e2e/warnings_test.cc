// A setting that means nothing is told on standard error, once, and changes
// neither the exit code nor the local screen: each case runs the program as
// set up right ("quiet") and as set up wrong ("warned").
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TestBoard;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Another node's hold on a file: an exclusive open-file-description lock, as
// the programs take for a read/write open. The descriptor, or -1.
int HoldLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Every regular file below `root`, by its host path.
std::map<std::string, std::string> BoardFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Puts the board back as `files` holds it: files a run made are removed, the
// others written again in place (so that a lock held on one stays on it).
void RestoreBoard(const std::string& root, const std::map<std::string, std::string>& files) {
  for (const auto& [path, bytes] : BoardFiles(root)) {
    if (!files.count(path)) std::filesystem::remove(path);
  }
  for (const auto& [path, bytes] : files) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

TEST(SettingWarningsTest, SaidOnceOnStandardErrorAndNothingElseChanges) {
  // No drive table reaches the programs unless a case gives one.
  for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv((std::string("BRONT_DRIVE_") + letter).c_str());
  // A board after brontcfg and brontel, so that brontupd has a door session to carry back.
  TestBoard board;
  const std::string drive = "BRONT_DRIVE_C=" + board.root();
  auto run = [&](const std::string& program, std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.cwd = board.Host("QBBS");
    options.environment = {drive, "BRONT_RETRY_PAUSE_MS=0"};
    return RunProgram(program, options);
  };
  RunOptions sample;
  sample.args = {"--users", "8", board.root()};
  ASSERT_EQ(RunProgram("brontsample", sample).exit_code, 0);
  ASSERT_EQ(run("brontcfg", {"C:\\TAG\\", "C:\\TAG\\MSGS\\"}).exit_code, 0);
  ASSERT_EQ(run("brontel", {"0", "60", "7", "X", "X", "1", "0", "0", "C:\\QBBS\\", "C:\\TAG\\", ""}).exit_code, 0);
  // Each run starts from this board, so that the quiet and the warned run are
  // runs on the same files.
  const std::map<std::string, std::string> prepared = BoardFiles(board.root());
  const std::vector<std::string> missing_dirs = {"C:\\NOSUCHQBBS\\", "C:\\NOSUCHTAG\\"};
  auto brontel_args = [](const std::string& port, const std::vector<std::string>& dirs) {
    return std::vector<std::string>{"0", "60", "7", "X", "X", "1", port, "0", dirs[0], dirs[1], ""};
  };
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> quiet;   // environment of the run without the warning
    std::vector<std::string> warned;  // environment of the run with it
    std::string warning;              // a part of the one warning line
    std::vector<std::string> warned_args = {};  // when the warned run takes other parameters
    bool same_screen = true;
  };
  const std::string no_table = "No drive table is set (no BRONT_DRIVE_x), so C: is the host root / and C:\\NOSUCH";
  const std::string dosbox = "BRONT_ENV: \"dosbox\" means nothing";
  const std::vector<Case> cases = {
      {"brontupd, no drive table", "brontupd", missing_dirs, {drive}, {}, no_table},
      {"brontel, no drive table", "brontel", brontel_args("0", missing_dirs), {drive}, {}, no_table},
      {"brontcfg, no drive table", "brontcfg", {"C:\\NOSUCHTAG\\", "C:\\NOSUCHTAG\\MSGS\\"}, {drive}, {}, no_table},
      {"brontupd, BRONT_ENV", "brontupd", {"C:\\QBBS\\", "C:\\TAG\\"}, {drive, "BRONT_ENV=share"},
       {drive, "BRONT_ENV=dosbox,share"}, dosbox},
      {"brontel, BRONT_ENV", "brontel", brontel_args("0", {"C:\\QBBS\\", "C:\\TAG\\"}), {drive, "BRONT_ENV=share"},
       {drive, "BRONT_ENV=share,dosbox"}, dosbox},
      {"brontcfg, BRONT_ENV", "brontcfg", {"C:\\TAG\\", "C:\\TAG\\MSGS\\"}, {drive, "BRONT_ENV="},
       {drive, "BRONT_ENV=dosbox"}, dosbox},
      // Another node holds USER.LST: brontupd waits, pausing between its attempts.
      {"brontupd, BRONT_RETRY_PAUSE_MS", "brontupd", {"C:\\QBBS\\", "C:\\TAG\\"},
       {drive, "BRONT_RETRY_PAUSE_MS=1"}, {drive, "BRONT_RETRY_PAUSE_MS=soon"},
       "BRONT_RETRY_PAUSE_MS=soon is not a number of milliseconds from 0 to 10000"},
      {"brontel, BRONT_COM1", "brontel", brontel_args("0", {"C:\\QBBS\\", "C:\\TAG\\"}), {drive},
       {drive, "BRONT_COM1=/dev/no-such-bront-line"},
       "BRONT_COM1=/dev/no-such-bront-line names no device: COM1 is not taken over",
       brontel_args("1", {"C:\\QBBS\\", "C:\\TAG\\"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions quiet;
    quiet.args = c.args;
    quiet.cwd = board.Host("QBBS");
    quiet.environment = c.quiet;
    RunOptions warned = quiet;
    warned.environment = c.warned;
    if (!c.warned_args.empty()) warned.args = c.warned_args;
    // Pauses between attempts only where the case is about them.
    if (c.warning.rfind("BRONT_RETRY_PAUSE_MS", 0) != 0) {
      quiet.environment.push_back("BRONT_RETRY_PAUSE_MS=0");
      warned.environment.push_back("BRONT_RETRY_PAUSE_MS=0");
    }
    RestoreBoard(board.root(), prepared);
    const bool other_node = c.warning.rfind("BRONT_RETRY_PAUSE_MS", 0) == 0;
    const int held = other_node ? HoldLock(board.Host("TAG/USER.LST")) : -1;
    if (other_node) {
      ASSERT_GE(held, 0) << "the test could not hold USER.LST";
    }
    const RunResult a = RunProgram(c.program, quiet);
    RestoreBoard(board.root(), prepared);
    const RunResult b = RunProgram(c.program, warned);
    if (held >= 0) close(held);
    EXPECT_EQ(b.exit_code, a.exit_code) << b.err;
    if (c.same_screen) {
      EXPECT_EQ(b.out, a.out);
    }
    EXPECT_EQ(Count(a.err, c.warning), 0u) << a.err;
    EXPECT_EQ(Count(b.err, c.warning), 1u) << b.err;
    // One line, on its own.
    const size_t at = b.err.find(c.warning);
    if (at != std::string::npos) {
      EXPECT_TRUE(at == 0 || b.err[at - 1] == '\n') << b.err;
      EXPECT_NE(b.err.find('\n', at), std::string::npos) << b.err;
    }
  }
}

// Started by hand without parameters, the two programs a board runs say what
// they take, on standard error, and end as before.
TEST(UsageLineTest, WithoutParametersTheUsageIsSaidAndTheExitCodeStays) {
  TestBoard board;
  struct Case {
    std::string program;
    std::string usage;
    std::vector<std::string> other_args;  // a wrong command line that is no bare start
  };
  const std::vector<Case> cases = {
      {"brontel", "Usage: brontel RATE MINUTES RECORD WORD WORD GRAPHICS PORT SPEED QBBSDIR TAGDIR OPTIONS",
       {"0", "60"}},
      {"brontupd", "Usage: brontupd DOOR-DIRECTORY STATUS-DIRECTORY", {"C:\\QBBS\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunOptions options;
    options.cwd = board.root();
    options.environment = {"BRONT_DRIVE_C=" + board.root(), "BRONT_RETRY_PAUSE_MS=0"};
    const RunResult bare = RunProgram(c.program, options);
    EXPECT_EQ(bare.exit_code, 203);
    EXPECT_EQ(bare.err.rfind(c.usage + " (" + c.program + " --help tells more)\n", 0), 0u) << bare.err;
    EXPECT_EQ(Count(bare.err, "Usage:"), 1u) << bare.err;
    EXPECT_EQ(bare.out.find("Usage:"), std::string::npos) << "the local screen stays as it was";

    options.args = c.other_args;
    const RunResult wrong = RunProgram(c.program, options);
    EXPECT_EQ(wrong.exit_code, 203);
    EXPECT_EQ(Count(wrong.err, "Usage:"), 0u) << wrong.err;
  }
}

// A first parameter like an option that is none is a slip, not a folder:
// the usage line, the refusal code, and nothing on the local screen.
TEST(UsageLineTest, AnUnknownOptionGetsTheUsageLine) {
  TestBoard board;
  const std::pair<std::string, std::string> cases[] = {
      {"brontcfg", "Usage: brontcfg [STATUS-DIR [HUDSON-DIR [SWITCHES]]]"},
      {"brontupd", "Usage: brontupd DOOR-DIRECTORY STATUS-DIRECTORY"},
      {"brontel", "Usage: brontel RATE MINUTES RECORD WORD WORD GRAPHICS PORT SPEED QBBSDIR TAGDIR OPTIONS"},
  };
  for (const auto& [program, usage] : cases) {
    SCOPED_TRACE(program);
    RunOptions options;
    options.cwd = board.root();
    options.environment = {"BRONT_DRIVE_C=" + board.root()};
    options.args = {"--hlep", "C:\\TAG\\"};
    const RunResult slip = RunProgram(program, options);
    EXPECT_EQ(slip.exit_code, 203);
    EXPECT_EQ(slip.err, usage + " (" + program + " --help tells more)\n");
    EXPECT_EQ(slip.out, "");
  }
}

// What the local screen cannot tell a script's log: why the run ended.
TEST(StandardErrorTest, SaysWhyARunEnded) {
  TestBoard board;
  RunOptions sample;
  sample.args = {"--users", "8", board.root()};
  ASSERT_EQ(RunProgram("brontsample", sample).exit_code, 0);
  RunOptions build;
  build.args = {"C:\\TAG\\", "C:\\TAG\\MSGS\\"};
  build.cwd = board.Host("QBBS");
  build.environment = {"BRONT_DRIVE_C=" + board.root()};
  ASSERT_EQ(RunProgram("brontcfg", build).exit_code, 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    std::string said;
  };
  const Case cases[] = {
      // No folders given and no answer coming: the end of input ends the run as Ctrl-Break.
      {"brontcfg", {}, 211, "input ended while an answer was awaited: ending as Ctrl-Break\n"},
      {"brontel", {"0", "60", "99", "X", "X", "1", "0", "0", "C:\\QBBS\\", "C:\\TAG\\", ""}, 3,
       "brontel: record 99 is past the end of USER.LST, which has 9 records (callers 1 to 8)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RunOptions options;
    options.args = c.args;
    options.cwd = board.Host("QBBS");
    options.environment = {"BRONT_DRIVE_C=" + board.root(), "BRONT_RETRY_PAUSE_MS=0"};
    const RunResult run = RunProgram(c.program, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_EQ(Count(run.err, c.said), 1u) << run.err;
  }
}

}  // namespace
}  // namespace bront
