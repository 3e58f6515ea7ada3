/*
 * Lays out a temporary drive C: and checks where the tag search looks, in what order, and what
 * text it gives back; then how the status and user records are read through it. Search tests place
 * USER.LST so that a wrong order gives another directory. Reading tests keep STATUS.DAT and
 * USER.LST in different folders, so the path stored in the first must lead to the second. The
 * working directory and environment belong to the whole process, so scoped objects set them and
 * these tests cannot share a process in parallel.
 */
#include "services/tag_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/testing_temp_folder.h"
#include "services/in_process_board.h"

namespace bront {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::InProcessBoard;

// A counted string written by hand at `offset`.
void PutCounted(std::vector<uint8_t>& bytes, size_t offset, std::string_view text) {
  // The length takes one byte, so the text may have at most 255 characters, and it must fit in
  // `bytes` behind the offset.
  bytes[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(bytes.data() + offset + 1, text.data(), text.size());
}

// STATUS.DAT offsets: PathA 0, PathB 41, PathC 762, PathD 814.
TagStatus StatusWithPaths(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  // The size of one whole status record: the copy below fills status.bytes with this many bytes,
  // so the two must agree. Bytes not set stay zero, which makes the other counted strings empty.
  std::vector<uint8_t> bytes(6253, 0);
  PutCounted(bytes, 0, a);
  PutCounted(bytes, 41, b);
  PutCounted(bytes, 762, c);
  PutCounted(bytes, 814, d);
  TagStatus status;
  std::memcpy(status.bytes.data(), bytes.data(), bytes.size());
  return status;
}

// The search only asks whether a file exists, so the content does not matter.
const std::vector<uint8_t> kSomeFile = {'T', 'A', 'G'};

// Replaces "@C" in a PATH text with the host folder of drive C:.
std::string WithFolder(std::string text, const std::string& folder) {
  // The search goes on behind the inserted folder, so an "@C" within the folder's own name is not
  // replaced again.
  for (size_t at = text.find("@C"); at != std::string::npos; at = text.find("@C", at)) {
    text.replace(at, 2, folder);
    at += folder.size();
  }
  return text;
}

struct SearchCase {
  const char* what;
  std::vector<std::string> holders;  // folders (inside drive C:) that hold USER.LST
  std::string path_env;              // "@C" = the host folder of drive C:
  bool with_preferred;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's description instead of
// its raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

// Serves the TEST_F tests below too; those have no parameter and must not call GetParam.
class FindTagFileDirTest : public ::testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    // The folders start without files; each test adds USER.LST where it wants a hit. EMPTY stays
    // without one, for paths that must miss.
    for (const char* dir : {"TAGD", "TAGA", "TAGB", "TAGC", "PREF", "CUR", "PATH1", "PATH2",
                            "MY DIR", "EMPTY", "Mixed"}) {
      board_.MakeDir(dir);
    }
    // CUR must exist before it can be entered, which is why cwd_ is an optional filled here and
    // not a plain member.
    cwd_.emplace(board_.Host("CUR"));
  }

  InProcessBoard board_;
  // Declared after board_, so it ends before the board's folder goes away.
  std::optional<ScopedCwd> cwd_;
  ScopedEnv pause_{"BRONT_RETRY_PAUSE_MS", "0"};
  TagStatus status_ = StatusWithPaths("C:\\TAGA\\", "C:\\TAGB\\", "C:\\TAGC\\", "C:\\TAGD\\");
};

TEST_P(FindTagFileDirTest, FindsInOrder) {
  const SearchCase& c = GetParam();
  for (const std::string& holder : c.holders) board_.WriteBytes(holder + "/USER.LST", kSomeFile);
  // An empty text still splits into one empty entry, which the search skips; the process's own
  // PATH never takes part.
  ScopedEnv path("PATH", WithFolder(c.path_env, board_.path()));
  std::string found = c.with_preferred ? FindTagFileDir(status_, "USER.LST", "C:\\PREF\\")
                                       : FindTagFileDir(status_, "USER.LST");
  EXPECT_EQ(found, c.expected) << c.what;
}

// Where several folders hold the file, the expected one is the earliest in the order. "MY DIR" is
// searched under its real name and loses its blank only in the result, hence C:\MYDIR\.
// "::PATH1:@C/PATH1" splits into two empty entries, a relative one and an absolute one; only the
// last is used.
INSTANTIATE_TEST_SUITE_P(
    Order, FindTagFileDirTest,
    ::testing::Values(
        SearchCase{"PathD before the preferred directory", {"TAGD", "PREF"}, "", true, "C:\\TAGD\\"},
        SearchCase{"preferred before PathA", {"PREF", "TAGA"}, "", true, "C:\\PREF\\"},
        SearchCase{"no preferred directory in brontcfg's variant", {"PREF", "TAGA"}, "", false, "C:\\TAGA\\"},
        SearchCase{"PathA before PathB", {"TAGA", "TAGB", "TAGC"}, "", false, "C:\\TAGA\\"},
        SearchCase{"PathB before PathC", {"TAGB", "TAGC"}, "", false, "C:\\TAGB\\"},
        SearchCase{"PathC before the current directory", {"TAGC", "CUR"}, "", false, "C:\\TAGC\\"},
        SearchCase{"the current directory before PATH", {"CUR", "PATH1"}, "@C/PATH1", false, "C:\\CUR\\"},
        SearchCase{"PATH entry without trailing slash", {"PATH1"}, "@C/EMPTY:@C/PATH1", false, "C:\\PATH1\\"},
        SearchCase{"PATH entry with trailing slash", {"PATH1"}, "@C/PATH1/", false, "C:\\PATH1\\"},
        SearchCase{"first PATH entry wins", {"PATH1", "PATH2"}, "@C/PATH2:@C/PATH1", false, "C:\\PATH2\\"},
        SearchCase{"PATH entry with blanks", {"MY DIR"}, "@C/MY DIR", false, "C:\\MYDIR\\"},
        SearchCase{"PATH entry with dot-dot", {"PATH1"}, "@C/EMPTY/../PATH1", false, "C:\\PATH1\\"},
        SearchCase{"PATH entry spelled in another case", {"Mixed"}, "@C/Mixed", false, "C:\\Mixed\\"},
        SearchCase{"relative and empty PATH entries are skipped", {"PATH1"}, "::PATH1:@C/PATH1", false,
                   "C:\\PATH1\\"},
        SearchCase{"PATH folder outside every drive", {}, "/nonexistent-bront-folder", false, ""},
        SearchCase{"nowhere", {}, "@C/EMPTY", false, ""}));

TEST_F(FindTagFileDirTest, FileInPathFolderNoDriveHoldsIsSkipped) {
  testing::TempFolder outside;  // no drive holds it
  outside.MakeFile("USER.LST", "TAG");
  board_.WriteBytes("PATH1/USER.LST", kSomeFile);
  // The outside folder comes first, so the search must go on to the next entry after one without a
  // DOS name.
  ScopedEnv path("PATH", outside.path() + ":" + board_.Host("PATH1"));
  EXPECT_EQ(FindTagFileDir(status_, "USER.LST"), "C:\\PATH1\\");
}

TEST_F(FindTagFileDirTest, LowerCaseFileNameOnDiskIsFound) {
  board_.WriteBytes("PATH1/user.lst", kSomeFile);
  ScopedEnv path("PATH", board_.Host("PATH1"));
  // Only the directory is returned, so the spelling of the file name on disk does not show in the
  // result.
  EXPECT_EQ(FindTagFileDir(status_, "USER.LST"), "C:\\PATH1\\");
}

TEST_F(FindTagFileDirTest, DirectoryCountsInStatusPathsButNotInSearchPath) {
  // A status path is tested with the DOS search, for which a directory counts.
  board_.MakeDir("TAGC/USER.LST");
  // PathC answers before the current directory and PATH are looked at, so PATH need not be set
  // here.
  EXPECT_EQ(FindTagFileDir(status_, "USER.LST"), "C:\\TAGC\\");

  // The current directory and PATH want a file.
  TagStatus none = StatusWithPaths("C:\\EMPTY\\", "C:\\EMPTY\\", "C:\\EMPTY\\", "C:\\EMPTY\\");
  // Directories named USER.LST stand in both places searched before PATH2, so the result shows
  // that each was passed over for the real file.
  board_.MakeDir("CUR/USER.LST");
  board_.MakeDir("PATH1/USER.LST");
  board_.WriteBytes("PATH2/USER.LST", kSomeFile);
  ScopedEnv path("PATH", board_.Host("PATH1") + ":" + board_.Host("PATH2"));
  EXPECT_EQ(FindTagFileDir(none, "USER.LST"), "C:\\PATH2\\");
}

TEST_F(FindTagFileDirTest, StatusPathsAreUsedAsStored) {
  // No backslash is added: "C:\TAGA" + "USER.LST" names C:\TAGAUSER.LST.
  TagStatus status = StatusWithPaths("C:\\TAGA", "", "", "C:\\EMPTY\\");
  board_.WriteBytes("TAGA/USER.LST", kSomeFile);
  // With PATH unset and CUR empty, a miss in the status paths cannot be hidden by a later hit.
  ScopedEnv path("PATH", std::nullopt);
  EXPECT_EQ(FindTagFileDir(status, "USER.LST"), "");
  board_.WriteBytes("TAGAUSER.LST", kSomeFile);
  // The result has no trailing backslash either: a caller that appends the name again reaches
  // C:\TAGAUSER.LST.
  EXPECT_EQ(FindTagFileDir(status, "USER.LST"), "C:\\TAGA");
}

TEST_F(FindTagFileDirTest, EmptyStatusPathTestsTheBareName) {
  // An empty PathD tests the current directory and gives the empty text.
  TagStatus status = StatusWithPaths("C:\\TAGA\\", "", "", "");
  board_.WriteBytes("CUR/USER.LST", kSomeFile);
  board_.WriteBytes("TAGA/USER.LST", kSomeFile);
  // The empty text is a hit here, not a miss: had PathD failed, PathA would have given C:\TAGA\.
  EXPECT_EQ(FindTagFileDir(status, "USER.LST"), "");
}

TEST_F(FindTagFileDirTest, UnsetPathGivesEmptyResult) {
  // Unset differs from empty: getenv gives null and the list of entries has no element at all.
  ScopedEnv path("PATH", std::nullopt);
  EXPECT_EQ(FindTagFileDir(status_, "USER.LST"), "");
}

// --- ReadStatusAndUser ---

std::vector<uint8_t> UserListBytes(int records) {
  std::vector<uint8_t> bytes(static_cast<size_t>(records) * 585, 0);
  for (int n = 0; n < records; ++n) {
    // Records lie end to end, 585 bytes each: record 2 starts at byte 1170 and its UserNumber at
    // 1634.
    size_t base = static_cast<size_t>(n) * 585;
    PutCounted(bytes, base + 0, "USER" + std::to_string(n));  // Handle
    // One byte is written, so the number is right for records 0 to 255.
    bytes[base + 464] = static_cast<uint8_t>(n);                // UserNumber
  }
  return bytes;
}

std::vector<uint8_t> StatusBytes(std::string_view path_d) {
  // PathA, PathB and PathC stay empty, so apart from `path_d` they only try the bare name in the
  // current directory.
  std::vector<uint8_t> bytes(6253, 0);
  PutCounted(bytes, 814, path_d);
  PutCounted(bytes, 858, "Kelvarn");  // SystemName
  return bytes;
}

// Far less than the 6253 bytes of a status record.
std::vector<uint8_t> Bytes100() { return std::vector<uint8_t>(100, 0x41); }

class ReadStatusAndUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.MakeDir("CUR");
    cwd_.emplace(board_.Host("CUR"));
    board_.WriteBytes("TAGS/STATUS.DAT", StatusBytes("C:\\TAGD\\"));
    board_.WriteBytes("TAGD/USER.LST", UserListBytes(3));
    // Fill patterns that the test files do not use as records, so a write to a record that should
    // stay alone shows up in the comparison.
    untouched_user_.bytes.fill(0xEE);
    untouched_status_.bytes.fill(0xDD);
  }

  std::string HandleOf(const TagUser& user) { return user.Get(TagUser::Handle); }

  InProcessBoard board_;
  std::optional<ScopedCwd> cwd_;
  // Tests with a held file go through repeated open attempts; zero keeps those from slowing the
  // run.
  ScopedEnv pause_{"BRONT_RETRY_PAUSE_MS", "0"};
  // Keeps a USER.LST somewhere on the host's PATH from turning an expected failure into a success.
  ScopedEnv path_{"PATH", std::nullopt};
  TagUser untouched_user_;
  TagStatus untouched_status_;
};

TEST_F(ReadStatusAndUserTest, RecordNumbers) {
  struct Case {
    int16_t n;
    bool result;
    const char* handle;
  };
  // The list holds records 0 to 2. For a number outside it the call gives false and yet fills
  // `user` with record 0, so the handle alone does not tell success.
  const Case cases[] = {
      {1, true, "USER1"}, {2, true, "USER2"}, {0, true, "USER0"},
      {3, false, "USER0"},  // n equal to the record count: record 0, false
      {-1, false, "USER0"}, {32767, false, "USER0"},
  };
  for (const Case& c : cases) {
    for (const char* dir : {"C:\\TAGS", "C:\\TAGS\\"}) {
      // Fresh copies for each call, so that a handle left by the call before cannot pass for a new
      // read.
      TagStatus status = untouched_status_;
      TagUser user = untouched_user_;
      EXPECT_EQ(ReadStatusAndUser(status, user, dir, c.n), c.result) << c.n << " " << dir;
      EXPECT_EQ(HandleOf(user), c.handle) << c.n << " " << dir;
      EXPECT_EQ(status.Get(TagStatus::SystemName), "Kelvarn");
    }
  }
}

TEST_F(ReadStatusAndUserTest, MissingStatusLeavesBothRecords) {
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  // TAGD holds USER.LST but no STATUS.DAT, so the call ends before it looks for the user list.
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGD\\", 1));
  EXPECT_EQ(status, untouched_status_);
  EXPECT_EQ(user, untouched_user_);
}

TEST_F(ReadStatusAndUserTest, MissingUserListLeavesUser) {
  board_.WriteBytes("TAGS/STATUS.DAT", StatusBytes("C:\\ELSEWHERE\\"));
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 1));
  // The status has been handed over by the time the user list is found missing, so false does not
  // mean that both records are unchanged.
  EXPECT_EQ(status.Get(TagStatus::SystemName), "Kelvarn");
  EXPECT_EQ(user, untouched_user_);
}

TEST_F(ReadStatusAndUserTest, EmptyUserListReadsNothing) {
  board_.WriteBytes("TAGD/USER.LST", {});
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  // Number 0 is out of range too when the count is 0, and there is no record 0 to fall back on.
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 0));
  EXPECT_EQ(user, untouched_user_);
}

TEST_F(ReadStatusAndUserTest, PartialTailRecordIsNotCounted) {
  std::vector<uint8_t> bytes = UserListBytes(3);
  // 1270 bytes hold two whole records and 100 bytes of a third, so the count is 2 and number 2
  // falls back to record 0.
  bytes.resize(2 * 585 + 100);
  board_.WriteBytes("TAGD/USER.LST", bytes);
  TagStatus status;
  TagUser user;
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 2));
  EXPECT_EQ(HandleOf(user), "USER0");
}

TEST_F(ReadStatusAndUserTest, EmptyDirectoryIsTheRootOfTheCurrentDrive) {
  board_.WriteBytes("STATUS.DAT", StatusBytes("C:\\TAGD\\"));
  TagStatus status;
  TagUser user;
  // The empty directory becomes "\", giving \STATUS.DAT. The current directory is CUR, which has
  // no such file, so a bare name would miss it.
  EXPECT_TRUE(ReadStatusAndUser(status, user, "", 2));
  EXPECT_EQ(HandleOf(user), "USER2");
}

TEST_F(ReadStatusAndUserTest, UserListHeldByAnotherWriterIsAFailure) {
  // Another holder with read/write access keeps an exclusive lock; the reads
  // are retried and then reported as failed rather than leaving stale data.
  DosFile holder(585);
  ASSERT_TRUE(holder.Open("C:\\TAGD\\USER.LST", file_mode::kReadWrite));
  TagStatus status;
  TagUser user = untouched_user_;
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 1));
  EXPECT_EQ(user, untouched_user_);
  holder.Close();
  // The same call succeeds once the holder has closed, so the failure came from the lock and not
  // from the files.
  EXPECT_TRUE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 1));
  EXPECT_EQ(HandleOf(user), "USER1");
}

TEST_F(ReadStatusAndUserTest, StatusHeldByAnotherWriterIsAFailure) {
  DosFile holder(6253);
  // STATUS.DAT is opened first, so holding it stops the call before USER.LST is reached and both
  // records stay as they were.
  ASSERT_TRUE(holder.Open("C:\\TAGS\\STATUS.DAT", file_mode::kReadWrite));
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 1));
  EXPECT_EQ(status, untouched_status_);
  EXPECT_EQ(user, untouched_user_);
}

TEST_F(ReadStatusAndUserTest, ShortStatusFileIsAFailure) {
  board_.WriteBytes("TAGS/STATUS.DAT", Bytes100());
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  // The file opens, but record 0 is incomplete. The read goes into a local copy that is assigned
  // only on success, so the caller's status keeps its bytes.
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\TAGS\\", 1));
  EXPECT_EQ(status, untouched_status_);
  EXPECT_EQ(user, untouched_user_);
}

TEST_F(ReadStatusAndUserTest, StatusDirectoryNamedLikeTheFileIsAFailure) {
  board_.MakeDir("ODD/STATUS.DAT");  // FileExists holds, but it cannot be opened
  TagStatus status = untouched_status_;
  TagUser user = untouched_user_;
  EXPECT_FALSE(ReadStatusAndUser(status, user, "C:\\ODD\\", 1));
  EXPECT_EQ(status, untouched_status_);
}

TEST(ReadingFileModeTest, FollowsShare) {
  {
    // The expected modes are written as numbers, so a change to the file_mode constants fails here
    // too.
    ScopedEnv env("BRONT_ENV", "share");
    EXPECT_EQ(ReadingFileMode(), 0x20);
  }
  {
    ScopedEnv env("BRONT_ENV", "");
    EXPECT_EQ(ReadingFileMode(), 0x02);
  }
}

// --- SilverXpressPresent ---

TEST(SilverXpressPresentTest, Cases) {
  InProcessBoard board;
  board.MakeDir("CUR");
  board.MakeDir("QBBS");
  board.MakeDir("NONE");
  // Each folder holds just one of the two programs, so either one must be enough; the lower-case
  // name below must match as well.
  board.WriteBytes("CUR/XPMAIL.EXE", kSomeFile);
  board.WriteBytes("QBBS/xpadm.exe", kSomeFile);
  ScopedCwd cwd(board.Host("CUR"));
  struct Case {
    const char* dir;
    bool present;
  };
  // Relative names start from CUR: "..\QBBS" is C:\QBBS, and "..\" is the root, which holds only
  // folders. A missing final backslash makes no difference.
  const Case cases[] = {
      {"", true},  // bare names in the current directory
      {"C:\\QBBS\\", true}, {"C:\\QBBS", true}, {"..\\QBBS", true},
      {"C:\\NONE\\", false}, {"..\\", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SilverXpressPresent(c.dir), c.present) << c.dir;
  }
}

}  // namespace
}  // namespace bront
