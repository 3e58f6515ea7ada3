// brontlim run as the sysop runs it: answers through a pipe and through a
// pseudo-terminal, SLK.DAT checked byte by byte afterwards.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

using test::RunOptions;
using test::RunProgram;
using test::RunResult;
using test::TestBoard;

// The program is started inside this directory, and the path below names the same place from the
// board's root.
constexpr const char* kDoorDir = "QBBS";
constexpr const char* kSlkPath = "QBBS\\SLK.DAT";

// 256 little-endian words, entry L = limits[L].
std::string SlkBytes(const std::vector<int16_t>& limits) {
  // The low byte goes first: 850 is 0x0352 and becomes 52 03. Casting to uint16_t before the shift
  // keeps a negative value from being sign-extended into the high byte.
  std::string bytes;
  for (int16_t v : limits) {
    bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
    bytes.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
  }
  return bytes;
}

// The tests use this with 850, the value expected for every level when there is no file to read.
std::vector<int16_t> AllLevels(int16_t value) { return std::vector<int16_t>(256, value); }

// A table whose every entry differs: level L holds 1000 + L.
std::vector<int16_t> DistinctLevels() {
  // Because no two entries are equal, a range that is off by one level or a table that is shifted
  // shows up in the byte comparison.
  std::vector<int16_t> limits(256);
  for (int level = 0; level < 256; ++level) limits[level] = static_cast<int16_t>(1000 + level);
  return limits;
}

std::vector<int16_t> WithRange(std::vector<int16_t> limits, int first, int last, int16_t value) {
  for (int level = first; level <= last; ++level) limits[level] = value;
  return limits;
}

// Runs a whole dialogue with input as everything the program will ever read, so the keys must
// include the closing pass unless the test wants the input to run out. Entries of more_env are
// placed after those of the board.
RunResult RunLimits(const TestBoard& board, const std::string& input, const std::vector<std::string>& more_env = {}) {
  RunOptions options;
  options.input = input;
  options.cwd = board.Host(kDoorDir);
  options.environment = board.Environment();
  options.environment.insert(options.environment.end(), more_env.begin(), more_env.end());
  options.timeout_seconds = 30;
  return RunProgram("brontlim", options);
}

// Counts matches that do not overlap, since each search starts behind the previous match. The part
// must not be empty: an empty one would be found at the same position for ever.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// --- Through a pipe -------------------------------------------------------

struct DialogueCase {
  // Becomes the test's name suffix, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  bool file_before;             // SLK.DAT holds DistinctLevels() before the run
  std::string input;            // the keys, in order
  std::vector<int16_t> after;   // the table expected in SLK.DAT
  size_t passes;                // how often the first question is asked
};

// Each pass takes three answers: lower level, upper level, limit. The pass that ends the dialogue
// takes all three as well, so six answers with one real range give passes = 2.
std::vector<DialogueCase> DialogueCases() {
  const std::vector<int16_t> distinct = DistinctLevels();
  // Two levels of zero end the dialogue, whereas 0 and 1 form an ordinary range. 65546 and 65556
  // are 65536 + 10 and 65536 + 20, so cutting them to 16 bits would wrongly change levels 10 to
  // 20. In the CRLF case the pair has to count as one Enter, or an empty line would answer the
  // second question. In the backspace case "19\b0" becomes 10, "2x" with DEL and 0 becomes 20, and
  // "3000\b\b" becomes 30.
  return {
      {"new_file_left_at_once", false, "0\n0\n0\n", AllLevels(850), 1},
      {"empty_answers_end", false, "\n\n\n", AllLevels(850), 1},
      {"limit_typed_with_the_end_is_dropped", true, "0\n0\n123\n", distinct, 1},
      {"range_set", true, "10\n20\n300\n0\n0\n0\n", WithRange(distinct, 10, 20, 300), 2},
      {"range_on_new_file", false, "10\n20\n300\n0\n0\n0\n", WithRange(AllLevels(850), 10, 20, 300), 2},
      {"not_a_number_gives_850", true, "10\n20\nlots\n0\n0\n0\n", WithRange(distinct, 10, 20, 850), 2},
      {"limit_zero_changes_nothing", true, "10\n20\n0\n0\n0\n0\n", distinct, 2},
      {"upper_above_255_changes_nothing", true, "10\n300\n100\n0\n0\n0\n", distinct, 2},
      {"reversed_range_changes_nothing", true, "20\n10\n100\n0\n0\n0\n", distinct, 2},
      {"negative_limit_changes_nothing", true, "10\n20\n-5\n0\n0\n0\n", distinct, 2},
      {"large_limit_stores_32767", true, "10\n20\n99999\n0\n0\n0\n", WithRange(distinct, 10, 20, 32767), 2},
      {"levels_zero_and_one", true, "0\n1\n77\n0\n0\n0\n", WithRange(distinct, 0, 1, 77), 2},
      {"level_zero_alone_ends", true, "0\n0\n77\n", distinct, 1},
      {"hexadecimal_answers", true, "$A\n$14\n$12C\n0\n0\n0\n", WithRange(distinct, 10, 20, 300), 2},
      {"blanks_before_numbers", true, "  10\n   20\n 300\n0\n0\n0\n", WithRange(distinct, 10, 20, 300), 2},
      {"text_after_number_is_no_number", true, "10\n20\n300k\n0\n0\n0\n", WithRange(distinct, 10, 20, 850), 2},
      {"lower_not_a_number_is_zero", true, "x\n5\n60\n0\n0\n0\n", WithRange(distinct, 0, 5, 60), 2},
      {"level_outside_16_bits", true, "65546\n65556\n100\n0\n0\n0\n", distinct, 2},
      {"several_passes", true, "1\n9\n100\n200\n255\n5000\n5\n6\n7\n0\n0\n0\n",
       WithRange(WithRange(WithRange(distinct, 1, 9, 100), 200, 255, 5000), 5, 6, 7), 4},
      {"crlf_line_ends", true, "10\r\n20\r\n300\r\n0\r\n0\r\n0\r\n", WithRange(distinct, 10, 20, 300), 2},
      {"backspace_edits_the_answer", true, "19\b0\n2x\x7f" "0\n3000\b\b\n0\n0\n0\n",
       WithRange(distinct, 10, 20, 30), 2},
  };
}

class BrontlimPipeTest : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(BrontlimPipeTest, WritesTheTableAtTheEnd) {
  const DialogueCase& c = GetParam();
  TestBoard board;
  board.MakeDir(kDoorDir);
  // Without this the directory is empty, and the run has to create the file itself.
  if (c.file_before) board.Write(kSlkPath, SlkBytes(DistinctLevels()));

  RunResult result = RunLimits(board, c.input);
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  ASSERT_TRUE(board.Exists(kSlkPath));
  // The comparison covers the whole file, so a wrong length fails as well as a wrong entry.
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(c.after));

  EXPECT_NE(result.out.find(c.file_before ? "SLK.DAT Exists... Using Current Values As Defaults"
                                          : "SLK.DAT Does Not Exist... Using 850k As Default"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("To Exit Program Enter 0 (zero) as Max And Min S/L"), std::string::npos);
  // All three questions are counted, because the limit is asked for even after two zeros.
  EXPECT_EQ(Occurrences(result.out, "Enter Lower S/L value => "), c.passes) << result.out;
  EXPECT_EQ(Occurrences(result.out, "Enter Upper S/L value => "), c.passes);
  EXPECT_EQ(Occurrences(result.out, "Enter Max Daily Download K To Set (0 - 32767) => "), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Answers, BrontlimPipeTest, ::testing::ValuesIn(DialogueCases()),
                         [](const ::testing::TestParamInfo<DialogueCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The table's cases are registered under the prefix "Answers/", so plain tests can share the suite
// name without clashing with the parameterised fixture.
TEST(BrontlimPipeTest, ShowsTheDialogueInOrderWithTheAnswersEchoed) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  RunResult result = RunLimits(board, "10\n20\n300\n0\n0\n0\n");
  ASSERT_EQ(result.exit_code, 0);
  const std::vector<std::string> in_order = {
      "SLK.DAT Does Not Exist... Using 850k As Default", "To Exit Program Enter 0 (zero) as Max And Min S/L",
      "Enter Lower S/L value => 10",  "Enter Upper S/L value => 20",
      "Enter Max Daily Download K To Set (0 - 32767) => 300", "Enter Lower S/L value => 0",
      "Enter Upper S/L value => 0",   "Enter Max Daily Download K To Set (0 - 32767) => 0"};
  // Each search starts behind the previous match. That forces the order and makes the later,
  // repeated questions match the second pass instead of the first.
  size_t at = 0;
  for (const std::string& part : in_order) {
    size_t found = result.out.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n" << result.out;
    at = found + part.size();
  }
  // Plain output: no escape sequences when the screen is not a terminal.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

// The file's bytes beyond the table and the levels of a short file.
TEST(BrontlimPipeTest, LongFileKeepsItsTailAndIsNotTruncated) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  const std::string tail = "TAIL-BYTES";
  // The table takes 512 bytes, so the tail starts at offset 512 and has to be there unchanged
  // after levels 3 and 4 are rewritten.
  board.Write(kSlkPath, SlkBytes(DistinctLevels()) + tail);
  RunResult result = RunLimits(board, "3\n4\n9\n0\n0\n0\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(WithRange(DistinctLevels(), 3, 4, 9)) + tail);
}

TEST(BrontlimPipeTest, ShortFileGivesTheDefaultToTheLevelsItLacks) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  // Ten whole entries (levels 0..9) and half of the eleventh.
  std::string bytes = SlkBytes(DistinctLevels()).substr(0, 21);
  // 21 bytes are ten words and one odd byte. That byte is the low half of level 10, which is
  // expected to get 850 and not a value pieced together from half an entry.
  board.Write(kSlkPath, bytes);
  RunResult result = RunLimits(board, "0\n0\n0\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  std::vector<int16_t> expected = AllLevels(850);
  for (int level = 0; level < 10; ++level) expected[level] = static_cast<int16_t>(1000 + level);
  // The expected table has all 256 entries, so the run must also have lengthened the file from 21
  // to 512 bytes.
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(expected));
  EXPECT_NE(result.out.find("SLK.DAT Exists..."), std::string::npos);
}

TEST(BrontlimPipeTest, FindsTheFileInAnotherCaseAndKeepsItsName) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  board.Write("QBBS\\slk.dat", SlkBytes(DistinctLevels()));
  // Equal lower and upper levels are a range of one, so this changes level 7 alone.
  RunResult result = RunLimits(board, "7\n7\n70\n0\n0\n0\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(board.Read("QBBS\\slk.dat"), SlkBytes(WithRange(DistinctLevels(), 7, 7, 70)));
  EXPECT_FALSE(board.Exists(kSlkPath)) << "a second SLK.DAT in upper case was made";
}

// --- Broken off -----------------------------------------------------------

struct InterruptCase {
  // The inputs of these cases all stop before a closing pass is complete, which leaves the program
  // asking with nothing more to read.
  const char* name;
  bool file_before;
  std::string input;
};

class BrontlimInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(BrontlimInterruptTest, EndOfInputLeavesTheFileAsItWas) {
  const InterruptCase& c = GetParam();
  TestBoard board;
  board.MakeDir(kDoorDir);
  const std::string before = SlkBytes(DistinctLevels());
  // When there was no file, the test instead checks that none appears.
  if (c.file_before) board.Write(kSlkPath, before);

  RunResult result = RunLimits(board, c.input);
  // The same exit code as for Ctrl-C at a terminal, tested further down.
  EXPECT_EQ(result.exit_code, 211) << result.out << result.err;
  if (c.file_before) {
    // This holds even after a complete pass of 10, 20, 300: a range already entered must not reach
    // the file until the dialogue is ended with zeros.
    EXPECT_EQ(board.Read(kSlkPath), before);
  } else {
    EXPECT_FALSE(board.Exists(kSlkPath)) << "an unfinished dialogue created SLK.DAT";
  }
  // Each question is asked once into the closed input, never again and again.
  EXPECT_LE(Occurrences(result.out, "Enter Lower S/L value => "), 2u) << result.out;
}

// In "inside_a_line" the 2 has no Enter behind it, so it must not be taken as an answer.
// "between_the_zeros" stops after the first of the two zeros that would end the dialogue.
INSTANTIATE_TEST_SUITE_P(Inputs, BrontlimInterruptTest,
                         ::testing::Values(InterruptCase{"no_input_existing", true, ""},
                                           InterruptCase{"no_input_new", false, ""},
                                           InterruptCase{"after_a_full_pass", true, "10\n20\n300\n"},
                                           InterruptCase{"after_a_full_pass_new", false, "10\n20\n300\n"},
                                           InterruptCase{"inside_a_line", true, "10\n2"},
                                           InterruptCase{"between_the_zeros", false, "0\n"}),
                         [](const ::testing::TestParamInfo<InterruptCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// --- File failures ----------------------------------------------------------

TEST(BrontlimFailureTest, DirectoryInThePlaceOfTheFileIsAccessDenied) {
  TestBoard board;
  // Creates a directory under the file's own name, so the name exists but cannot be opened as a
  // file.
  board.MakeDir("QBBS\\SLK.DAT");
  RunResult result = RunLimits(board, "0\n0\n0\n");
  // The exit code equals the DOS error number in the message, here and in the write failure below.
  EXPECT_EQ(result.exit_code, 5) << result.out;
  EXPECT_NE(result.out.find("SLK.DAT"), std::string::npos);
  EXPECT_NE(result.out.find("DOS error 5"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Enter Lower S/L value"), std::string::npos) << "asked despite the failure";
}

TEST(BrontlimFailureTest, FileLockedByAnotherNodeIsAccessDeniedAndUnchanged) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  const std::string before = SlkBytes(DistinctLevels());
  board.Write(kSlkPath, before);
  // Another node reading the file holds a shared lock on it.
  int fd = open(board.Host(kSlkPath).c_str(), O_RDONLY | O_CLOEXEC);
  // The descriptor is opened for reading, which is enough for a read lock, and closes on exec, so
  // the started program does not inherit it.
  ASSERT_GE(fd, 0);
  // Zeroing the struct matters: l_start and l_len of 0 cover the whole file, and F_OFD_SETLK
  // requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  // An open-file-description lock belongs to this open of the file, not to the process. Other code
  // in the test process that opens and closes the same file therefore does not release it.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0) << strerror(errno);

  RunResult result = RunLimits(board, "10\n20\n300\n0\n0\n0\n");
  // Closing the descriptor releases the lock, so this has to come after the run and not before it.
  close(fd);
  EXPECT_EQ(result.exit_code, 5) << result.out;
  EXPECT_NE(result.out.find("SLK.DAT: cannot open"), std::string::npos) << result.out;
  EXPECT_EQ(board.Read(kSlkPath), before);
}

TEST(BrontlimFailureTest, FullDiskAtTheEndIsAWriteError) {
  // The device is specific to some systems, so the test is skipped where it is missing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TestBoard board;
  board.MakeDir(kDoorDir);
  // A device whose every write fails with "no space left".
  std::filesystem::create_symlink("/dev/full", board.Host(kSlkPath));
  // A link is written through only into a folder of the drive table.
  RunResult result = RunLimits(board, "1\n2\n3\n0\n0\n0\n", {"BRONT_DRIVE_D=/dev"});
  // The input is a complete dialogue, so the run gets as far as writing the table and the failure
  // comes from there.
  EXPECT_EQ(result.exit_code, 101) << result.out;
  EXPECT_NE(result.out.find("SLK.DAT: cannot write it: disk write error (DOS error 101)"), std::string::npos)
      << result.out;
}

TEST(BrontlimFailureTest, CurrentDirectoryOnNoDriveNamesTheVariable) {
  TestBoard board;
  // Supplies a root for drive C that does not contain the directory the program is started in.
  TestBoard elsewhere;
  board.MakeDir(kDoorDir);
  RunOptions options;
  options.input = "0\n0\n0\n";
  options.cwd = board.Host(kDoorDir);
  // Replaces the board's environment entirely instead of adding to it, which is why RunLimits is
  // not used here: it would bring in the board's own entries.
  options.environment = {"BRONT_DRIVE_C=" + elsewhere.root()};
  RunResult result = RunProgram("brontlim", options);
  EXPECT_EQ(result.exit_code, 3) << result.out;
  EXPECT_NE(result.out.find("BRONT_DRIVE_C"), std::string::npos) << result.out;
  EXPECT_FALSE(board.Exists(kSlkPath));
}

TEST(BrontlimCommandLineTest, AnswersHelpAndVersionAndRefusesParameters) {
  // The braces fill RunOptions by position, with the arguments first and the timeout last. No
  // board is needed, since these runs are expected to finish without touching a table.
  RunResult help = RunProgram("brontlim", RunOptions{{"--help"}, "", "", {}, 30});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("SLK.DAT"), std::string::npos);
  EXPECT_NE(help.out.find("211"), std::string::npos);
  RunResult version = RunProgram("brontlim", RunOptions{{"--version"}, "", "", {}, 30});
  EXPECT_EQ(version.exit_code, 0);
  // rfind with position 0 can match only at the start, so this tests that the output begins with
  // the program's name.
  EXPECT_EQ(version.out.rfind("brontlim ", 0), 0u) << version.out;
  RunResult extra = RunProgram("brontlim", RunOptions{{"SLK.DAT"}, "", "", {}, 30});
  EXPECT_EQ(extra.exit_code, 1);
  EXPECT_NE(extra.err.find("no parameters"), std::string::npos);
  // An option that is none: the usage line, and the same refusal.
  RunResult slip = RunProgram("brontlim", RunOptions{{"--hlep"}, "", "", {}, 30});
  EXPECT_EQ(slip.exit_code, 1);
  // The whole error output is compared, so even one additional line fails the test.
  EXPECT_EQ(slip.err, "Usage: brontlim (brontlim --help tells more)\n");
}

// --- Through a pseudo-terminal ---------------------------------------------

// The terminal as the sysop sees it: the renderer's bytes (relative cursor
// moves, CR, LF, UTF-8 characters) played onto a grid of cells, row 1 being
// the line the program started on.
class TerminalModel {
 public:
  // Control bytes without a branch here are ignored. LF moves down and keeps the column, so a new
  // line starts at the left edge only if a CR comes with it.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        // Escape returns the index of the last byte it used, and the loop's own increment then
        // steps past it.
        i = Escape(bytes, i);
      } else if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        ++row_;
      } else if (c == '\b') {
        if (column_ > 0) --column_;
      } else if (c >= 0x20) {
        // One cell per UTF-8 character: its lead byte and continuation bytes.
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
        // otherwise four. A box-drawing character of three bytes thus fills one cell and keeps the
        // columns right.
        Put(bytes.substr(i, length));
        i += length - 1;
      }
    }
  }
  // Screen row `row` (1-based) as text, trailing blanks left out.
  std::string Row(int row) const {
    // A row the output has not reached yet reads as empty, so callers can poll for it without
    // checking first.
    if (row < 1 || row > static_cast<int>(cells_.size())) return {};
    std::string text;
    // An empty cell was skipped by a cursor move and never written; it counts as a blank.
    for (const std::string& cell : cells_[row - 1]) text += cell.empty() ? " " : cell;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::string Text() const {
    std::string text;
    for (size_t row = 1; row <= cells_.size(); ++row) text += Row(static_cast<int>(row)) + "\n";
    return text;
  }

 private:
  // Handles one sequence starting at the ESC in bytes[at] and returns the index of its last byte.
  // For ESC [ 5 C the column grows by 5, and for ESC [ C by 1, because a missing number means one
  // step.
  size_t Escape(const std::string& bytes, size_t at) {
    // An ESC without '[' is taken as a sequence of two bytes and has no effect.
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return at + 1;
    size_t i = at + 2;
    int count = 0;
    bool has_count = false;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        count = 0;  // only the last number matters for the moves used here
      } else {
        count = count * 10 + (bytes[i] - '0');
        has_count = true;
      }
      ++i;
    }
    // The bytes ended before the final letter; returning their size ends the loop in Feed.
    if (i >= bytes.size()) return i;
    const int n = has_count ? count : 1;
    // Erase sequences fall into the default too and leave the cells alone, so a row counts as
    // cleared here only when blanks are written over it.
    switch (bytes[i]) {
      case 'A': row_ -= n; break;
      case 'B': row_ += n; break;
      case 'C': column_ += n; break;
      case 'D': column_ = std::max(0, column_ - n); break;
      default: break;  // colours
    }
    return i;
  }
  void Put(const std::string& character) {
    // Moves up are not limited in Escape, so a negative row is brought back to the first one
    // before it is used as an index.
    if (row_ < 0) row_ = 0;
    while (static_cast<int>(cells_.size()) <= row_) cells_.emplace_back(80);
    // Rows are 80 cells wide and do not wrap: characters beyond the edge are dropped, but the
    // column still advances.
    if (column_ < 80) cells_[row_][column_] = character;
    ++column_;
  }

  // Grows by one row of 80 cells as output reaches further down. row_ and column_ count from 0,
  // whereas Row() counts rows from 1.
  std::vector<std::vector<std::string>> cells_;
  int row_ = 0;
  int column_ = 0;
};

// The monotonic clock keeps the deadlines below right when the system time is changed during a
// test.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// brontlim with its keyboard and screen on the device side of a pseudo-terminal.
class PtyRun {
 public:
  // Starts the program at once. The pty is kept by reference and must outlive this object, so the
  // tests declare it first.
  PtyRun(const TestBoard& board, test::PtyPair& pty, const std::string& term = "xterm") : pty_(pty) {
    std::vector<std::string> given = board.Environment();
    given.push_back("TERM=" + term);
    std::vector<std::string> env_text = test::ChildEnvironment(given);
    std::string path = test::ProgramPath("brontlim");
    std::string cwd = board.Host(kDoorDir);
    // The pointers refer to the strings in env_text, which must not be changed or destroyed before
    // execve has used them. The list ends with a null pointer, as execve demands.
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {path.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // A new session has no controlling terminal, so on Linux the open below makes the device its
      // controlling terminal. Without that, Ctrl-C typed there would raise no signal in the
      // program.
      setsid();
      int fd = open(pty.device().c_str(), O_RDWR);
      // 126 marks a failed setup and 127 below a failed execve, so Wait() can tell them apart from
      // the program's own codes. _exit is used so that the child does not run the test process's
      // exit handlers.
      if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      // If the device was opened as 0, 1 or 2, closing it would take away one of the standard
      // streams.
      if (fd > 2) close(fd);
      execve(path.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    // Reached with the program still running when an assertion ended the test early. The waitpid
    // after the kill collects the child so that no zombie stays behind.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Reads the screen until screen row `row` (1-based) shows exactly `text`
  // (trailing blanks left out).
  bool WaitForRow(int row, std::string text, int timeout_ms = 10000) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The text was trimmed like Row() trims, so a prompt ending in "=> " matches. The row is
    // compared before the deadline is checked, so output that arrives in the last read still
    // counts.
    int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      if (Screen().Row(row) == text) return true;
      if (NowMs() >= deadline) return false;
      Take(pty_.ReadAvailable(50));
    }
  }
  void Type(const std::string& keys) { pty_.Send(keys); }
  // The exit code, or -1 when the program did not end in time.
  int Wait(int timeout_ms = 10000) {
    int64_t deadline = NowMs() + timeout_ms;
    while (NowMs() < deadline) {
      // Reading goes on during the wait, because a program whose output nobody takes can block on
      // a full terminal buffer and would not end.
      Take(pty_.ReadAvailable(20));
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // From here on the process number may be reused, so the destructor must not send a signal
        // to it.
        exited_ = true;
        Take(pty_.ReadAvailable(50));  // what it wrote last
        // Death by a signal is reported as 128 plus its number, as shells do, so SIGKILL gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  const TerminalModel& Screen() const { return model_; }
  // Every byte the program wrote to the terminal so far.
  const std::string& raw() const { return raw_; }
  // Reads until the last thing written is `prompt` (the program waits for the
  // answer there) and `prompt` was written `times` times in all.
  bool WaitForPrompt(const std::string& prompt, int times, int timeout_ms = 10000) {
    // Suits output without cursor moves, where a repeated prompt has no fixed row. The count tells
    // the second pass from the first, and the check of the last bytes shows that no echo or other
    // text has followed the prompt yet.
    int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      int found = 0;
      for (size_t at = raw_.find(prompt); at != std::string::npos; at = raw_.find(prompt, at + 1)) ++found;
      const bool last = raw_.size() >= prompt.size() && raw_.compare(raw_.size() - prompt.size(), prompt.size(), prompt) == 0;
      if (found >= times && last) return true;
      if (NowMs() >= deadline) return false;
      Take(pty_.ReadAvailable(50));
    }
  }
  std::string screen() const { return model_.Text(); }

 private:
  test::PtyPair& pty_;
  pid_t pid_ = -1;
  // Set once Wait() has collected the child.
  bool exited_ = false;
  TerminalModel model_;
  // Take() adds the same bytes here and to the model, so the raw text and the screen stay in step.
  std::string raw_;

  void Take(const std::string& bytes) {
    raw_ += bytes;
    model_.Feed(bytes);
  }
};

// One pass of answers typed after each prompt shows, as a sysop would type them.
// Each prompt must stand at column 5 of its row, alone on the row, before the answer is typed.
constexpr const char* kLowerPrompt = "    Enter Lower S/L value => ";
// The four leading blanks stand for columns 1 to 4, so the text itself starts at column 5.
constexpr const char* kUpperPrompt = "    Enter Upper S/L value => ";
constexpr const char* kLimitPrompt = "    Enter Max Daily Download K To Set (0 - 32767) => ";

// The row was cleared before the prompt: nothing of an earlier answer is left on it.
void AskedAlone(PtyRun& run, int row, const std::string& prompt) {
  // A fatal assertion in a helper returns from that helper alone. Callers therefore wrap the call
  // in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(run.WaitForRow(row, prompt)) << "row " << row << " is not \"" << prompt << "\":\n" << run.screen();
}

// The rows are the same in each pass, so on a second pass the wait for a bare prompt in row 5 also
// waits until the earlier answer is gone. Typing before the prompt shows would risk the keys being
// discarded as typed ahead.
void AnswerPass(PtyRun& run, const std::string& lower, const std::string& upper, const std::string& limit) {
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 5, kLowerPrompt));
  run.Type(lower + "\r");
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 6, kUpperPrompt));
  run.Type(upper + "\r");
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 7, kLimitPrompt));
  run.Type(limit + "\r");
}

TEST(BrontlimTerminalTest, DialogueOnATerminalWritesTheTable) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  board.Write(kSlkPath, SlkBytes(DistinctLevels()));
  test::PtyPair pty;
  PtyRun run(board, pty);
  ASSERT_TRUE(run.WaitForRow(1, "SLK.DAT Exists... Using Current Values As Defaults")) << run.screen();
  EXPECT_EQ(run.Screen().Row(3), "To Exit Program Enter 0 (zero) as Max And Min S/L");
  ASSERT_NO_FATAL_FAILURE(AnswerPass(run, "10", "20", "300"));
  // The answers are echoed where they were typed.
  ASSERT_TRUE(run.WaitForRow(7, std::string(kLimitPrompt) + "300")) << run.screen();
  EXPECT_EQ(run.Screen().Row(6), std::string(kUpperPrompt) + "20");
  ASSERT_NO_FATAL_FAILURE(AnswerPass(run, "30", "2", "9"));  // reversed: nothing
  // The two zeros end the dialogue, and the 5 typed with them must not appear in the file.
  ASSERT_NO_FATAL_FAILURE(AnswerPass(run, "0", "0", "5"));
  ASSERT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(WithRange(DistinctLevels(), 10, 20, 300)));
}

// TERM=dumb: not one escape sequence, cursor moves included; each question
// asked again is written again on a new line.
TEST(BrontlimTerminalTest, ADumbTerminalGetsNoEscapeSequence) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  board.Write(kSlkPath, SlkBytes(DistinctLevels()));
  test::PtyPair pty;
  PtyRun run(board, pty, "dumb");
  const std::string lower = "Enter Lower S/L value => ";
  const std::string upper = "Enter Upper S/L value => ";
  const std::string limit = "Enter Max Daily Download K To Set (0 - 32767) => ";
  int pass = 0;
  // The first element names its array type, from which the loop deduces the type of the second.
  // The two sets of answers are one range and the closing pass.
  for (const auto& answers : {std::array<const char*, 3>{"10", "20", "300"}, {"0", "0", "5"}}) {
    ++pass;
    // The pass number is the number of times the prompt must have been written, so pass 2 cannot
    // be satisfied by the first question.
    ASSERT_TRUE(run.WaitForPrompt(lower, pass)) << run.raw();
    run.Type(std::string(answers[0]) + "\r");
    ASSERT_TRUE(run.WaitForPrompt(upper, pass)) << run.raw();
    run.Type(std::string(answers[1]) + "\r");
    ASSERT_TRUE(run.WaitForPrompt(limit, pass)) << run.raw();
    run.Type(std::string(answers[2]) + "\r");
  }
  ASSERT_EQ(run.Wait(), 0) << run.raw();
  EXPECT_EQ(run.raw().find('\x1b'), std::string::npos) << run.raw();
  // The second pass asks again below the first one's answers.
  EXPECT_NE(run.raw().find(limit + "300"), std::string::npos) << run.raw();
  // Compares the first pass's answer with the last lower-level prompt, which belongs to the second
  // pass.
  EXPECT_LT(run.raw().find(limit + "300"), run.raw().rfind(lower)) << run.raw();
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(WithRange(DistinctLevels(), 10, 20, 300)));
}

TEST(BrontlimTerminalTest, BackspaceOnATerminalEditsTheAnswer) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  test::PtyPair pty;
  PtyRun run(board, pty);
  ASSERT_TRUE(run.WaitForRow(1, "SLK.DAT Does Not Exist... Using 850k As Default")) << run.screen();
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 5, kLowerPrompt));
  run.Type("12\x7f\r");  // the terminal's Backspace key sends DEL
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 6, kUpperPrompt));
  EXPECT_EQ(run.Screen().Row(5), std::string(kLowerPrompt) + "1") << "the rubbed-out 2 is still shown";
  run.Type("14\r");
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 7, kLimitPrompt));
  run.Type("4000\x7f\r");  // 1 .. 14 get 400
  // Three empty answers count as zeros and end the dialogue, just as they do through a pipe.
  ASSERT_NO_FATAL_FAILURE(AnswerPass(run, "", "", ""));
  ASSERT_EQ(run.Wait(), 0) << run.screen();
  EXPECT_EQ(board.Read(kSlkPath), SlkBytes(WithRange(AllLevels(850), 1, 14, 400)));
}

TEST(BrontlimTerminalTest, CtrlCLeavesTheFileAndGivesTheTerminalBack) {
  TestBoard board;
  board.MakeDir(kDoorDir);
  const std::string before = SlkBytes(DistinctLevels());
  board.Write(kSlkPath, before);
  test::PtyPair pty;
  // The test keeps its own descriptor on the device as well, to compare the line settings before
  // and after the run.
  pty.HoldDeviceOpen();
  // The line as the sysop's shell leaves it: canonical input with echo.
  int device = open(pty.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(device, 0);
  // O_NOCTTY above keeps the device from becoming the test process's controlling terminal, which
  // leaves it free for the session of the started program.
  termios cooked{};
  ASSERT_EQ(tcgetattr(device, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL;
  cooked.c_cc[VINTR] = 3;  // Ctrl-C
  cooked.c_cc[VMIN] = 1;
  ASSERT_EQ(tcsetattr(device, TCSANOW, &cooked), 0);
  // tcsetattr reports success when even one of the changes was made, so the settings are read back
  // to compare with what the terminal really took.
  ASSERT_EQ(tcgetattr(device, &cooked), 0);

  PtyRun run(board, pty);
  // A complete pass comes first, so there is a changed range in memory that the interrupt has to
  // drop.
  ASSERT_NO_FATAL_FAILURE(AnswerPass(run, "10", "20", "300"));
  ASSERT_NO_FATAL_FAILURE(AskedAlone(run, 5, kLowerPrompt));
  run.Type("\x03");  // Ctrl-C at the terminal
  EXPECT_EQ(run.Wait(), 211) << run.screen();
  EXPECT_NE(run.screen().find("User Pressed CTRL+Break!"), std::string::npos) << run.screen();
  EXPECT_EQ(board.Read(kSlkPath), before);

  termios after{};
  // Read after the program has ended, so these are the settings it left behind.
  ASSERT_EQ(tcgetattr(device, &after), 0);
  close(device);
  // Only the flags for line input, echo, signals and the CR translation below are compared;
  // differences elsewhere do not fail the test.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), cooked.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag & ICRNL, cooked.c_iflag & ICRNL);
}

}  // namespace
}  // namespace bront
