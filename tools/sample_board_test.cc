/*
 * Writes sample boards into temporary folders and reads the bytes back through the record types,
 * so the checks rest on what is on disk. Write makes a board, ReadRecords cuts a file into
 * fixed-size records, and Host turns the DOS paths found in those records into host paths, so a
 * test can follow a reference from one file to the next. Files takes in a whole tree where two
 * boards are compared. The last tests look at refused options and failed writes through the error
 * text. The tests keep no state in common and can run in any order.
 */
#include "tools/sample_board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "formats/bytes.h"
#include "formats/tag_boards.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps Windows from translating line ends inside records. A file that cannot be
// opened gives an empty string and no error, so callers check a size or content that an empty
// result would fail.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  // The map sorts by path, so two trees compare equal whatever order the directory iterator visits
  // them in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    // Folders get a marker in place of bytes, so a missing empty folder also shows up as a
    // difference.
    files[relative] = entry.is_regular_file() ? ReadAll(entry.path()) : std::string("<folder>");
  }
  return files;
}

// A DOS path on drive C: as a host path below `root` (the board uses upper-case names).
fs::path Host(const std::string& root, std::string dos_path) {
  // Drops the leading "C:\", so "C:\TAG\MSGS\" becomes "TAG/MSGS/" below the root. The path must
  // have at least three characters, or substr throws.
  std::string relative = dos_path.substr(3);
  for (char& c : relative)
    if (c == '\\') c = '/';
  return fs::path(root) / relative;
}

// The division rounds down, so a partial record at the end of a file is dropped silently; tests
// that care about the exact length compare the byte count first. A missing or empty file gives no
// records.
template <typename Record>
std::vector<Record> ReadRecords(const fs::path& path) {
  std::string bytes = ReadAll(path);
  std::vector<Record> records(bytes.size() / Record::kSize);
  for (size_t i = 0; i < records.size(); ++i)
    std::copy_n(bytes.data() + i * Record::kSize, Record::kSize, reinterpret_cast<char*>(records[i].bytes.data()));
  return records;
}

SampleBoardSummary Write(const std::string& root, const SampleBoardOptions& options) {
  SampleBoardSummary summary;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A test
  // therefore runs on after a failed write.
  EXPECT_TRUE(WriteSampleBoard(root, options, &summary, &error)) << error;
  return summary;
}

TEST(SampleBoardTest, SameOptionsWriteTheSameBytes) {
  testing::TempFolder first, second;
  // The values follow the field order of the struct: 40 users, 5 file areas, 12 files in each
  // list, seed 7.
  SampleBoardOptions options{40, 5, 12, 7};
  Write(first.path(), options);
  Write(second.path(), options);
  auto a = Files(first.path());
  auto b = Files(second.path());
  // Two empty trees would also compare equal, so this makes sure something was written.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST(SampleBoardTest, AnotherSeedWritesAnotherBoard) {
  testing::TempFolder first, second;
  Write(first.path(), SampleBoardOptions{40, 5, 12, 7});
  Write(second.path(), SampleBoardOptions{40, 5, 12, 8});
  EXPECT_NE(ReadAll(first.Host("TAG/USER.LST")), ReadAll(second.Host("TAG/USER.LST")));
  EXPECT_NE(ReadAll(first.Host("TAG/STATUS.DAT")), ReadAll(second.Host("TAG/STATUS.DAT")));
  EXPECT_NE(ReadAll(first.Host("TAG/A1.DIR")), ReadAll(second.Host("TAG/A1.DIR")));
  // Same size, other contents: the layout does not depend on the seed.
  EXPECT_EQ(ReadAll(first.Host("TAG/USER.LST")).size(), ReadAll(second.Host("TAG/USER.LST")).size());
}

TEST(SampleBoardTest, OnePartsSizeLeavesTheOtherPartsAlone) {
  // More users do not change the file lists, more files do not change the users.
  testing::TempFolder small, large;
  Write(small.path(), SampleBoardOptions{10, 4, 5, 3});
  Write(large.path(), SampleBoardOptions{30, 4, 5, 3});
  EXPECT_EQ(ReadAll(small.Host("TAG/FBOARDS.DAT")), ReadAll(large.Host("TAG/FBOARDS.DAT")));
  EXPECT_EQ(ReadAll(small.Host("FILES/AREA0000/AREA0000.DIR")), ReadAll(large.Host("FILES/AREA0000/AREA0000.DIR")));
  std::string fewer = ReadAll(small.Host("TAG/USER.LST"));
  // The first 11 records, the template and 10 users, must be the same in the board of 30 users. A
  // user record may depend on the seed and its own number, but not on the user count.
  EXPECT_EQ(ReadAll(large.Host("TAG/USER.LST")).substr(0, fewer.size()), fewer);
}

TEST(SampleBoardTest, UsersFileHoldsTheTemplateTheSysopAndTheCallers) {
  testing::TempFolder board;
  SampleBoardOptions options{300, 2, 2, 11};
  SampleBoardSummary summary = Write(board.path(), options);
  EXPECT_EQ(summary.users, 300);
  std::string bytes = ReadAll(board.Host("TAG/USER.LST"));
  ASSERT_EQ(bytes.size(), 301u * TagUser::kSize);
  std::vector<TagUser> users = ReadRecords<TagUser>(board.Host("TAG/USER.LST"));
  // at(0) throws when the file holds no record, which fails the test instead of reading past the
  // end of the vector.
  TagStatus status = ReadRecords<TagStatus>(board.Host("TAG/STATUS.DAT")).at(0);

  EXPECT_EQ(users[0].Get(TagUser::UserNumber), 0);
  EXPECT_EQ(users[1].Get(TagUser::UserNumber), 1);
  EXPECT_EQ(users[1].Get(TagUser::RealName), status.Get(TagStatus::SysopName));
  EXPECT_EQ(users[1].Get(TagUser::SecLevel), 255);
  for (char letter = 'A'; letter <= 'Z'; ++letter) EXPECT_TRUE(users[1].Get(TagUser::AccessFlags).Has(letter));

  std::set<std::string> names, cities, levels;
  std::set<char> genders;
  int ansi = 0;
  for (size_t n = 1; n < users.size(); ++n) {
    const TagUser& user = users[n];
    // The number field is a signed word, hence the cast. It changes nothing for the 300 users
    // here, while a number such as 40000 would be stored as -25536.
    EXPECT_EQ(user.Get(TagUser::UserNumber), static_cast<int16_t>(n)) << "record " << n;
    EXPECT_FALSE(user.Get(TagUser::RealName).empty());
    // insert reports false for a name already in the set. The loop starts at 1, so the template's
    // name stays out of the set that the last-caller check uses below.
    EXPECT_TRUE(names.insert(user.Get(TagUser::RealName)).second) << "two users named " << user.Get(TagUser::RealName);
    cities.insert(user.Get(TagUser::CityState));
    levels.insert(std::to_string(user.Get(TagUser::SecLevel)));
    genders.insert(user.Get(TagUser::Gender));
    if (user.Get(TagUser::Options).Has(16)) ++ansi;
    TagDate last = TagDate::FromWord(user.Get(TagUser::LastOnDate));
    EXPECT_GE(last.year, 1990);
    EXPECT_GE(last.month, 1);
    EXPECT_LE(last.month, 12);
    EXPECT_GE(last.day, 1);
    EXPECT_TRUE(user.Get(TagUser::AccessFlags).Has('A'));
  }
  EXPECT_GE(cities.size(), 10u);
  EXPECT_GE(levels.size(), 4u);
  EXPECT_TRUE(genders.count('M') && genders.count('F'));
  // Together with the next check this asks for a mix: at least one user with option 16 set and at
  // least one without it.
  EXPECT_GT(ansi, 0);
  EXPECT_LT(ansi, 300);
  // The last caller named in the status record is one of the users.
  EXPECT_TRUE(names.count(status.Get(TagStatus::LastCaller)));
}

TEST(SampleBoardTest, MessageBoardsCoverEveryKindOfBoard) {
  testing::TempFolder board;
  Write(board.path(), SampleBoardOptions{});
  std::vector<TagMsgBoard> boards = ReadRecords<TagMsgBoard>(board.Host("TAG/MBOARDS.DAT"));
  TagStatus status = ReadRecords<TagStatus>(board.Host("TAG/STATUS.DAT")).at(0);
  const NetAddress main_address = status.Get(TagStatus::MainAddress);
  int hudson = 0, other_format = 0, kind_three = 0;
  std::set<std::string> addresses;
  std::set<int> hudson_numbers;
  for (const TagMsgBoard& b : boards) {
    if (b.Get(TagMsgBoard::BaseFormat) == kHudsonBaseFormat) {
      ++hudson;
      EXPECT_EQ(b.Get(TagMsgBoard::MsgPath), kSampleHudsonDir);
      int number = b.Get(TagMsgBoard::HudsonBoard);
      EXPECT_GE(number, 1);
      EXPECT_LE(number, 200);
      // Hudson boards share one message base and are told apart by number alone, so a repeated
      // number would make two boards show the same messages.
      EXPECT_TRUE(hudson_numbers.insert(number).second);
    } else {
      ++other_format;
      EXPECT_TRUE(fs::is_directory(Host(board.path(), b.Get(TagMsgBoard::MsgPath))));
    }
    if (b.Get(TagMsgBoard::BoardKind) == 3) ++kind_three;
    if (b.Get(TagMsgBoard::UsesAddress) != 0) {
      NetAddress a = BoardAddress(b);
      // The main address is left out, and the others are kept as text such as "1:2/3.0", so the
      // set counts distinct extra addresses and not boards.
      if (!(a == main_address))
        addresses.insert(std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
                         std::to_string(a.point));
    }
  }
  EXPECT_GE(hudson, 5);
  EXPECT_EQ(other_format, 1);
  EXPECT_EQ(kind_three, 1);
  EXPECT_GE(addresses.size(), 3u) << "networked boards with several addresses besides the main one";
  // The Hudson base the boards point to is there.
  EXPECT_EQ(fs::file_size(Host(board.path(), std::string(kSampleHudsonDir) + "MSGINFO.BBS")), 406u);
}

// The list file of a file board, found the way the configuration builder finds it.
std::string ListPathFromRecords(const TagStatus& status, const TagFileBoard& board) {
  std::string name = board.Get(TagFileBoard::ListName);
  // An empty name takes the default branch. With PathD "C:\TAG\", the name "@A1" gives
  // "C:\TAG\A1.DIR"; an unmarked name keeps its first character and goes into the board's own area
  // folder.
  switch (name.empty() ? '\0' : name[0]) {
    case '@': return status.Get(TagStatus::PathD) + name.substr(1) + ".DIR";
    case '+': return status.Get(TagStatus::PathA) + name.substr(1) + ".DIR";
    case '`': return status.Get(TagStatus::PathC) + name.substr(1) + ".DIR";
    default: return board.Get(TagFileBoard::AreaPath) + name + ".DIR";
  }
}

TEST(SampleBoardTest, FileBoardsHaveTheirListsWhereTheirMarksSay) {
  testing::TempFolder board;
  SampleBoardOptions options{5, 9, 7, 2};
  SampleBoardSummary summary = Write(board.path(), options);
  EXPECT_EQ(summary.file_areas, 9);
  // 9 areas with 7 files each; the header record of each list is not counted.
  EXPECT_EQ(summary.file_entries, 63);
  TagStatus status = ReadRecords<TagStatus>(board.Host("TAG/STATUS.DAT")).at(0);
  std::vector<TagFileBoard> boards = ReadRecords<TagFileBoard>(board.Host("TAG/FBOARDS.DAT"));
  ASSERT_EQ(boards.size(), 9u);
  std::set<char> marks;
  for (size_t area = 0; area < boards.size(); ++area) {
    const TagFileBoard& b = boards[area];
    std::string list_name = b.Get(TagFileBoard::ListName);
    ASSERT_FALSE(list_name.empty());
    marks.insert(list_name[0] == '@' || list_name[0] == '+' || list_name[0] == '`' ? list_name[0] : 'p');
    EXPECT_TRUE(fs::is_directory(Host(board.path(), b.Get(TagFileBoard::AreaPath)))) << area;
    // ListPathFromRecords joins folder and name without a separator, so the stored path must end
    // in a backslash.
    EXPECT_EQ(b.Get(TagFileBoard::AreaPath).back(), '\\');
    std::string list = ListPathFromRecords(status, b);
    // The path worked out from the written records must agree with the one the library reports for
    // the same options.
    EXPECT_EQ(list, SampleListPath(options, static_cast<int>(area)));
    std::vector<TagFileEntry> entries = ReadRecords<TagFileEntry>(Host(board.path(), list));
    // One header record and 7 entries. The loop below starts at 1 to pass over the header.
    ASSERT_EQ(entries.size(), 8u) << list;
    std::set<std::string> file_names;
    for (size_t n = 1; n < entries.size(); ++n) {
      std::string file_name = entries[n].Get(TagFileEntry::FileName);
      std::string stripped;
      // Padding may stand inside the name as well as after it, so it is removed everywhere before
      // measuring. 12 characters are the longest DOS name: 8, the dot and 3.
      for (char c : file_name)
        if (c != ' ' && c != '\0') stripped.push_back(c);
      EXPECT_GE(stripped.size(), 5u);
      EXPECT_LE(stripped.size(), 12u);
      EXPECT_NE(stripped.find('.'), std::string::npos);
      EXPECT_TRUE(file_names.insert(stripped).second) << "two files named " << stripped;
      EXPECT_FALSE(entries[n].Get(TagFileEntry::Description).empty());
    }
  }
  EXPECT_EQ(marks, (std::set<char>{'@', '+', '`', 'p'}));
}

TEST(SampleBoardTest, LimitsTableIsInTheDoorDirectory) {
  testing::TempFolder board;
  Write(board.path(), SampleBoardOptions{});
  std::string bytes = ReadAll(Host(board.path(), std::string(kSampleDoorDir) + "SLK.DAT"));
  ASSERT_EQ(bytes.size(), 512u);
  auto limit = [&](int level) {
    // Each level has a two-byte word at offset 2 * level, so level 255 ends the 512 bytes. Read as
    // signed, a value above 32767 turns negative and breaks the rising order checked next.
    return static_cast<int16_t>(GetU16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * level));
  };
  for (int level = 1; level < 256; ++level) EXPECT_GE(limit(level), limit(level - 1)) << level;
  // As the limits never fall from one level to the next, a positive first one makes them all
  // positive.
  EXPECT_GT(limit(0), 0);
  EXPECT_EQ(limit(255), 32767);
}

TEST(SampleBoardTest, EmptyPartsAreStillWholeFiles) {
  testing::TempFolder board;
  SampleBoardSummary summary = Write(board.path(), SampleBoardOptions{1, 0, 0, 1});
  EXPECT_EQ(summary.file_entries, 0);
  // The smallest board still has two user records, the template and the sysop.
  EXPECT_EQ(fs::file_size(board.Host("TAG/USER.LST")), 2u * TagUser::kSize);
  EXPECT_EQ(fs::file_size(board.Host("TAG/FBOARDS.DAT")), 0u);
}

TEST(SampleBoardTest, RefusesSizesItCannotWrite) {
  EXPECT_EQ(CheckSampleOptions(SampleBoardOptions{}), "");
  // An empty answer means the options are accepted, so each refusal must return some text. These
  // cases put one field at a time out of range; zero users is refused, since the sysop is user 1.
  EXPECT_NE(CheckSampleOptions(SampleBoardOptions{0, 1, 1, 1}), "");
  EXPECT_NE(CheckSampleOptions(SampleBoardOptions{kSampleMaxUsers + 1, 1, 1, 1}), "");
  EXPECT_NE(CheckSampleOptions(SampleBoardOptions{1, kSampleMaxFileAreas + 1, 1, 1}), "");
  EXPECT_NE(CheckSampleOptions(SampleBoardOptions{1, 1, -1, 1}), "");
  SampleBoardSummary summary;
  std::string error;
  EXPECT_FALSE(WriteSampleBoard("/nonexistent", SampleBoardOptions{0, 1, 1, 1}, &summary, &error));
  // The error must speak of the user count and not of the folder, although that root is unlikely
  // to exist either.
  EXPECT_NE(error.find("--users"), std::string::npos);
}

TEST(SampleBoardTest, UnwritableFolderIsReportedWithTheFileName) {
  testing::TempFolder board;
  // A plain file under the folder's name blocks its creation whatever rights the test runs with,
  // which a read-only folder would not do for an administrator.
  board.MakeFile("TAG", "a file where the TAG folder belongs");
  SampleBoardSummary summary;
  std::string error;
  EXPECT_FALSE(WriteSampleBoard(board.path(), SampleBoardOptions{}, &summary, &error));
  EXPECT_NE(error.find("C:\\TAG\\"), std::string::npos) << error;
}

}  // namespace
}  // namespace bront
