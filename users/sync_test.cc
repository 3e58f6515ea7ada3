#include "users/sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/memory_port.h"
#include "display/memory_renderer.h"
#include "display/output_engine.h"
#include "display/screen.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/fault_point.h"
#include "platform/keyboard.h"
#include "platform/testing_temp_folder.h"
#include "services/in_process_board.h"

namespace bront {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ScopedEnv;

// --- Hand-made records, offsets from the record tables ---

void PutCounted(uint8_t* at, std::string_view text) {
  at[0] = static_cast<uint8_t>(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}
void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

struct Person {
  std::string handle;
  std::string real_name;
  uint16_t last_on_date;  // TagDate word
  uint8_t level;
  uint16_t credits = 0;
};

constexpr uint16_t kJan7_1994 = (94 << 9) | (1 << 5) | 7;   // "01-07-94"
constexpr uint16_t kJan8_1994 = (94 << 9) | (1 << 5) | 8;   // "01-08-94"

// USER.LST record `number` for `p`.
Bytes TagUserBytes(const Person& p, uint16_t number) {
  Bytes t(585, 0);
  PutCounted(&t[0], p.handle);
  PutCounted(&t[37], p.real_name);
  PutWord(&t[198], p.last_on_date);
  PutWord(&t[464], number);  // UserNumber
  PutWord(&t[484], p.credits);
  t[497] = p.level;
  t[501] = 24;   // ScreenLines
  t[504] = 'M';  // Gender
  return t;
}

std::string DateText(uint16_t date) {
  char text[9];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", (date >> 5) & 15, date & 31, ((date >> 9) + 1900) % 100);
  return text;
}

// The USERS.BBS record expected for `p` (the record has no other data).
Bytes QbbsBytes(const Person& p, uint16_t number, uint16_t today_k, uint8_t flags_byte3 = 0,
                uint16_t credit = 0) {
  Bytes q(158, 0);
  PutCounted(&q[0], p.real_name);
  PutCounted(&q[104], "00:00");
  PutCounted(&q[110], DateText(p.last_on_date));
  q[119] = 0x34;
  q[120] = 0x01;  // flag bit 0
  q[123] = flags_byte3;
  PutWord(&q[124], credit);
  PutWord(&q[132], p.level);
  PutWord(&q[144], today_k);
  PutWord(&q[148], 24);
  PutWord(&q[152], number);
  const uint8_t day_count[] = {0x04, 0xAC, 0x01, 0x00};  // 109572: date at 492 is 0
  std::memcpy(&q[154], day_count, 4);
  return q;
}

Bytes AliasBytes(std::string_view text) {
  Bytes a(36, 0);
  PutCounted(a.data(), text);
  return a;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Person kTemplate{"", "", 0, 0};
const Person kSysop{"Sysop", "Ann Sysop", kJan7_1994, 255};
const Person kBob{"Bobby", "Bob Miller", kJan7_1994, 20};
const Person kCarol{"Caz", "Carol King", kJan8_1994, 30};

Bytes UserList(const std::vector<Person>& people) {
  std::vector<Bytes> records;
  for (size_t i = 0; i < people.size(); ++i) records.push_back(TagUserBytes(people[i], static_cast<uint16_t>(i)));
  return Join(records);
}

Bytes Slice(const Bytes& bytes, size_t record, size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(record * size),
               bytes.begin() + static_cast<std::ptrdiff_t>((record + 1) * size));
}

// A board in a temporary folder, the console on a memory screen.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.MakeDir("TAG");
    board_.MakeDir("MSGS");
    auto renderer = std::make_unique<MemoryRenderer>();
    renderer_ = renderer.get();
    console_ = std::make_unique<Console>(std::move(renderer), std::make_unique<ScriptedKeyboard>(),
                                         [line = line_](int) { return std::make_unique<MemorySerialPort>(line); });
    engine_ = std::make_unique<OutputEngine>(*console_, clock_);
  }

  void OpenUserList(const Bytes& bytes) {
    board_.WriteBytes("TAG/USER.LST", bytes);
    ASSERT_TRUE(user_list_.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  }

  SyncReport Compare(const TagStatus& status = TagStatus()) {
    return CompareAndRebuild(user_list_, status, sysop_, "C:\\MSGS\\", *engine_, *console_);
  }

  testing::InProcessBoard board_;
  ScopedEnv pause_{"BRONT_RETRY_PAUSE_MS", "0"};
  FixedClock clock_{LocalDateTime{1994, 1, 8, 12, 0, 0}};
  MemoryRenderer* renderer_ = nullptr;
  std::shared_ptr<MemoryLine> line_ = std::make_shared<MemoryLine>();  // the caller's side of COM1
  std::unique_ptr<Console> console_;
  std::unique_ptr<OutputEngine> engine_;
  DosFile user_list_{585};
  TagUser sysop_;
};

// --- Compare-and-rebuild ---

TEST_F(SyncTest, CompareReportsMatchWhenUsersFileIsLongEnough) {
  // 4 USER.LST records (3 users) and 3 USERS.BBS records: a match.
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
  const Bytes old_users(3 * 158, 0xAB);
  const Bytes old_alias(4 * 36, 0xCD);
  board_.WriteBytes("MSGS/USERS.BBS", old_users);
  board_.WriteBytes("MSGS/ALIAS.BBS", old_alias);

  SyncReport report = Compare();
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(report.rebuilt);
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), old_users);
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), old_alias);
  EXPECT_EQ(renderer_->transcript(), "\n Comparing USERS.BBS To USERS.LST...\n    Files Match....\n");
  EXPECT_EQ(sysop_.Get(TagUser::RealName), "Ann Sysop");
}

// Users files shorter than USER.LST needs, as a rebuild cut off by a full
// disk or a kill leaves them, are rebuilt whole, even when the records they
// hold are current; longer ones are a match.
TEST_F(SyncTest, CompareRebuildsUsersFilesCutShort) {
  struct Case {
    const char* name;
    size_t users_records;
    size_t alias_entries;
    bool rebuilt;
  };
  const Case cases[] = {
      {"USERS.BBS empty", 0, 4, true},
      {"USERS.BBS of one record", 1, 4, true},
      {"USERS.BBS one record short", 2, 4, true},
      {"ALIAS.BBS one entry short", 3, 3, true},
      {"ALIAS.BBS empty", 3, 0, true},
      {"both whole", 3, 4, false},
      {"both longer", 5, 6, false},
  };
  const Bytes rebuilt_users = Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(kBob, 2, 0), QbbsBytes(kCarol, 3, 0)});
  const Bytes rebuilt_alias =
      Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop"), AliasBytes("Bobby"), AliasBytes("Caz")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user_list_.Close();
    OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
    // What a cut-off rebuild leaves: its first records, already new.
    Bytes users(c.users_records * 158, 0xAB);
    std::copy(rebuilt_users.begin(), rebuilt_users.begin() + static_cast<std::ptrdiff_t>(std::min(users.size(), rebuilt_users.size())),
              users.begin());
    Bytes alias(c.alias_entries * 36, 0xCD);
    std::copy(rebuilt_alias.begin(), rebuilt_alias.begin() + static_cast<std::ptrdiff_t>(std::min(alias.size(), rebuilt_alias.size())),
              alias.begin());
    board_.WriteBytes("MSGS/USERS.BBS", users);
    board_.WriteBytes("MSGS/ALIAS.BBS", alias);

    const SyncReport report = Compare();
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.rebuilt, c.rebuilt);
    if (c.rebuilt) {
      Bytes expected_users = rebuilt_users;
      if (users.size() > expected_users.size()) expected_users.insert(expected_users.end(), users.begin() + 3 * 158, users.end());
      EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), expected_users);
      EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), rebuilt_alias);
    } else {
      EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), users);
      EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), alias);
    }
  }
}

TEST_F(SyncTest, CompareRebuildsMissingFiles) {
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
  SyncReport report = Compare();
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.rebuilt);
  EXPECT_EQ(report.users_written, 3);
  EXPECT_EQ(renderer_->transcript(),
            "\n Comparing USERS.BBS To USERS.LST...\n      Rebuilding USERS.BBS...\n");
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"),
            Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(kBob, 2, 0), QbbsBytes(kCarol, 3, 0)}));
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"),
            Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop"), AliasBytes("Bobby"), AliasBytes("Caz")}));
}

TEST_F(SyncTest, CompareKeepsTodayKOnlyForSameNameAndSameLastDate) {
  Person bob_renamed = kBob;
  bob_renamed.real_name = "Robert Miller";
  Person carol_new_date = kCarol;
  carol_new_date.last_on_date = kJan7_1994;
  // Old USERS.BBS: 3 records for a USER.LST of 5 users, so a rebuild.
  struct Case {
    const char* what;
    Person old_record;  // as stored in USERS.BBS position 1 (user 2)
    Person tag;         // USER.LST user 2
    uint16_t expected_today_k;
  };
  Person bob_spaced = kBob;
  bob_spaced.real_name = " BOB  miller";
  const Case cases[] = {
      {"same name, same date", kBob, kBob, 300},
      {"same name in other case and spacing", bob_spaced, kBob, 300},
      {"name changed", kBob, bob_renamed, 0},
      {"same name, other date", carol_new_date, kCarol, 0},
  };
  for (const Case& c : cases) {
    Bytes old_users = Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(c.old_record, 2, 300), QbbsBytes(kCarol, 3, 0)});
    board_.WriteBytes("MSGS/USERS.BBS", old_users);
    user_list_.Close();
    OpenUserList(UserList({kTemplate, kSysop, c.tag, kCarol, kBob, kSysop}));
    SyncReport report = Compare();
    ASSERT_TRUE(report.rebuilt) << c.what;
    Bytes users = board_.ReadBytes("MSGS/USERS.BBS");
    ASSERT_EQ(users.size(), 5u * 158) << c.what;
    EXPECT_EQ(Slice(users, 1, 158), QbbsBytes(c.tag, 2, c.expected_today_k)) << c.what;
  }
}

TEST_F(SyncTest, CompareLooksAtEveryOldRecord) {
  // The last records of the old file are old records too: a user there who
  // keeps name and date keeps TodayK.
  Bytes old_users = Join({QbbsBytes(kSysop, 1, 11), QbbsBytes(kBob, 2, 22), QbbsBytes(kCarol, 3, 33)});
  board_.WriteBytes("MSGS/USERS.BBS", old_users);
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol, kBob, kCarol}));
  ASSERT_TRUE(Compare().rebuilt);
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"),
            Join({QbbsBytes(kSysop, 1, 11), QbbsBytes(kBob, 2, 22), QbbsBytes(kCarol, 3, 33),
                  QbbsBytes(kBob, 4, 0), QbbsBytes(kCarol, 5, 0)}));
}

TEST_F(SyncTest, CompareUsesAutomaticFlagAndCreditCap) {
  TagStatus status;
  status.bytes[356] = 'X';  // AutoFlagLetter
  status.bytes[357] = 25;   // AutoFlagMinLevel: Carol (30) qualifies, Bob (20) does not
  Person rich = kBob;
  rich.credits = 40000;
  OpenUserList(UserList({kTemplate, kSysop, rich, kCarol}));
  ASSERT_TRUE(Compare(status).rebuilt);
  Bytes users = board_.ReadBytes("MSGS/USERS.BBS");
  ASSERT_EQ(users.size(), 3u * 158);
  EXPECT_EQ(Slice(users, 0, 158), QbbsBytes(kSysop, 1, 0, 0x01));
  EXPECT_EQ(Slice(users, 1, 158), QbbsBytes(rich, 2, 0, 0x00, 32000));
  EXPECT_EQ(Slice(users, 2, 158), QbbsBytes(kCarol, 3, 0, 0x01));
}

TEST_F(SyncTest, CompareMarksUserNumberZero) {
  Bytes list = UserList({kTemplate, kSysop, kBob});
  PutWord(&list[2 * 585 + 464], 0);  // Bob's record says number 0
  OpenUserList(list);
  ASSERT_TRUE(Compare().rebuilt);
  Bytes expected = QbbsBytes(kBob, 0, 0);
  expected[119] = 0x35;
  EXPECT_EQ(Slice(board_.ReadBytes("MSGS/USERS.BBS"), 1, 158), expected);
}

TEST_F(SyncTest, CompareWithLockedUsersFileChangesNothing) {
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
  const Bytes old_users(158, 0xAB);
  const Bytes old_alias(36 * 2, 0xCD);
  board_.WriteBytes("MSGS/USERS.BBS", old_users);
  board_.WriteBytes("MSGS/ALIAS.BBS", old_alias);
  DosFile holder(158);  // another node's door holds USERS.BBS
  ASSERT_TRUE(holder.Open("C:\\MSGS\\USERS.BBS", file_mode::kReadWrite));
  SyncReport report = Compare();
  EXPECT_EQ(report.error, 5);
  EXPECT_EQ(report.error_file, "C:\\MSGS\\USERS.BBS");
  holder.Close();
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), old_users);
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), old_alias);
}

TEST_F(SyncTest, CompareOnEmptyUserListMatches) {
  OpenUserList({});
  SyncReport report = Compare();
  EXPECT_TRUE(report.ok());
  EXPECT_FALSE(report.rebuilt);
  EXPECT_TRUE(board_.ReadBytes("MSGS/USERS.BBS").empty());
}

// --- Full rebuild ---

class FullRebuildTest : public SyncTest {
 protected:
  SyncReport Rebuild(int64_t user_count) {
    DosFile users_bbs(158);
    DosFile alias_bbs(36);
    EXPECT_TRUE(users_bbs.Open("C:\\MSGS\\USERS.BBS", file_mode::kReadWrite));
    // As the door preparation has it: opened, or created empty when missing.
    if (!board_.Exists("MSGS/ALIAS.BBS")) board_.WriteBytes("MSGS/ALIAS.BBS", {});
    EXPECT_TRUE(alias_bbs.Open("C:\\MSGS\\ALIAS.BBS", file_mode::kReadWrite));
    EXPECT_TRUE(console_->OpenPort(1));
    SyncReport report = FullRebuild(user_list_, user_count, users_bbs, alias_bbs, "C:\\MSGS\\ALIAS.BBS",
                                    *console_, 1);
    console_->Flush();
    EXPECT_TRUE(alias_bbs.IsOpen()) << "ALIAS.BBS is left open for the caller";
    EXPECT_TRUE(users_bbs.IsOpen()) << "USERS.BBS is left open for the caller";
    return report;
  }
  std::string ScreenRow(int row) const { return console_->screen().RowText(row); }
};

std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

TEST_F(FullRebuildTest, ThreeUsers) {
  Person rich = kBob;
  rich.credits = 40000;
  OpenUserList(UserList({kTemplate, kSysop, rich, kCarol}));
  board_.WriteBytes("MSGS/USERS.BBS", Join({Bytes(158, 0x11), Bytes(158, 0x22), Bytes(158, 0x33),
                                            Bytes(158, 0x44), Bytes(158, 0x55)}));
  board_.WriteBytes("MSGS/ALIAS.BBS", Bytes(36 * 9, 0x66));
  SyncReport report = Rebuild(4);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.users_written, 3);
  // Users 1 and 2 (33% and 67%) show nothing; user 3 one backspace and 100%.
  EXPECT_EQ(line_->sent, "    Percent Done = 1\b100%");
  EXPECT_EQ(renderer_->transcript(), "    Percent Done = 1100%");
  EXPECT_EQ(ScreenRow(0), Padded("    Percent Done = 100%"));
  // No credit cap, no automatic flag; records beyond the users keep their bytes.
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"),
            Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(rich, 2, 0, 0, 40000), QbbsBytes(kCarol, 3, 0),
                  Bytes(158, 0x44), Bytes(158, 0x55)}));
  // ALIAS.BBS is recreated.
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"),
            Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop"), AliasBytes("Bobby"), AliasBytes("Caz")}));
}

// A full disk at a record stops the pass there: the files end short, as a
// rebuild not yet done, and the next run sees that; records after a gap of
// zeros would pass for a whole file.
TEST_F(FullRebuildTest, AFullDiskEndsThePassAtTheRecordThatFailed) {
  struct Case {
    const char* fault;  // the first write of each file goes to the disk at once
    Bytes alias;
    std::string error_file;
  };
  const Case cases[] = {
      {"op=write,n=1,errno=ENOSPC", {}, "C:\\MSGS\\ALIAS.BBS"},
      {"op=write,n=2,errno=ENOSPC", Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop")}), "C:\\MSGS\\USERS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    user_list_.Close();
    OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
    board_.WriteBytes("MSGS/USERS.BBS", {});
    board_.WriteBytes("MSGS/ALIAS.BBS", {});
    ConfigureFaultPoint(c.fault);
    const SyncReport report = Rebuild(4);
    ConfigureFaultPoint("");
    EXPECT_EQ(report.error, dos_error::kWriteError);
    EXPECT_EQ(report.error_file, c.error_file);
    EXPECT_EQ(report.users_written, 0);
    EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), c.alias);
    EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), Bytes());
    EXPECT_FALSE(UsersFileHoldsEveryUser(0, 4));
  }
}

TEST_F(SyncTest, CompareEndsThePassAtARecordADiskFullFails) {
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
  ConfigureFaultPoint("op=write,n=2,errno=ENOSPC");  // USERS.BBS record 0
  const SyncReport report = Compare();
  ConfigureFaultPoint("");
  EXPECT_EQ(report.error, dos_error::kWriteError);
  EXPECT_EQ(report.error_file, "C:\\MSGS\\USERS.BBS");
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop")}));
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), Bytes());
  // The next run rebuilds what this one left.
  user_list_.Close();
  OpenUserList(UserList({kTemplate, kSysop, kBob, kCarol}));
  const SyncReport again = Compare();
  EXPECT_TRUE(again.ok());
  EXPECT_TRUE(again.rebuilt);
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"),
            Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(kBob, 2, 0), QbbsBytes(kCarol, 3, 0)}));
}

// The progress texts over `users` users: what the transcript shows after
// "    Percent Done = 1".
std::string RepeatedPercents(const std::vector<std::pair<int, int>>& shown) {
  std::string text;
  for (auto [percent, times] : shown) {
    for (int i = 0; i < times; ++i) text += std::to_string(percent) + "%";
  }
  return text;
}

TEST_F(FullRebuildTest, TwoHundredFiftyUsers) {
  std::vector<Person> people = {kTemplate};
  // Appended, as "H" + a number trips a wrong -Wrestrict of GCC 12 at -O3.
  for (int i = 1; i <= 250; ++i) {
    people.push_back(Person{std::string("H").append(std::to_string(i)), std::string("N").append(std::to_string(i)),
                            kJan7_1994, 10});
  }
  OpenUserList(UserList(people));
  board_.WriteBytes("MSGS/USERS.BBS", {});
  SyncReport report = Rebuild(251);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.users_written, 250);
  // i / 250 x 100 rounds to a multiple of ten for three users in a row
  // (24, 25 and 26 give 10), for the last one for 249 and 250: each value is
  // sent once, backing up to column 20 first (three backspaces after "10%").
  EXPECT_EQ(line_->sent, "    Percent Done = 1\b10%\b\b\b20%\b\b\b30%\b\b\b40%\b\b\b50%\b\b\b60%\b\b\b70%"
                         "\b\b\b80%\b\b\b90%\b\b\b100%");
  EXPECT_EQ(renderer_->transcript(), "    Percent Done = 1" + RepeatedPercents({{10, 1}, {20, 1}, {30, 1}, {40, 1},
                                                                                   {50, 1}, {60, 1}, {70, 1}, {80, 1},
                                                                                   {90, 1}, {100, 1}}));
  EXPECT_EQ(ScreenRow(0), Padded("    Percent Done = 100%"));
  Bytes users = board_.ReadBytes("MSGS/USERS.BBS");
  ASSERT_EQ(users.size(), 250u * 158);
  EXPECT_EQ(Slice(users, 249, 158), QbbsBytes(people[250], 250, 0));
  EXPECT_EQ(Slice(board_.ReadBytes("MSGS/ALIAS.BBS"), 250, 36), AliasBytes("H250"));
}

TEST_F(FullRebuildTest, HalvesRoundAwayFromZero) {
  // Over 200 users, user 19 is at 9.5% (shown as 10) and user 21 at 10.5%
  // (11, not shown); user 199 at 99.5% shows 100.
  std::vector<Person> people = {kTemplate};
  for (int i = 1; i <= 200; ++i) people.push_back(Person{"H", "N", kJan7_1994, 10});
  OpenUserList(UserList(people));
  board_.WriteBytes("MSGS/USERS.BBS", {});
  ASSERT_TRUE(Rebuild(201).ok());
  EXPECT_EQ(renderer_->transcript(),
            "    Percent Done = 1" + RepeatedPercents({{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1},
                                                       {70, 1}, {80, 1}, {90, 1}, {100, 1}}));
  // 100 is reached at user 199: user 200 sends nothing more.
  EXPECT_EQ(line_->sent.substr(line_->sent.size() - 7), "\b\b\b100%");
}

TEST_F(FullRebuildTest, TemplateOnly) {
  OpenUserList(UserList({kTemplate}));
  const Bytes old_users(2 * 158, 0x77);
  board_.WriteBytes("MSGS/USERS.BBS", old_users);
  board_.WriteBytes("MSGS/ALIAS.BBS", Bytes(36 * 3, 0x66));
  SyncReport report = Rebuild(1);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.users_written, 0);
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"), old_users);
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), AliasBytes("EMPTYRECORD"));
  EXPECT_EQ(line_->sent, "    Percent Done = 1");
}

TEST_F(FullRebuildTest, UnreadableUserIsNotReplacedByTheOneBefore) {
  // The caller counted 5 records, but USER.LST holds 3 (it was cut meanwhile):
  // users 3 and 4 cannot be read. Their USERS.BBS records keep their bytes,
  // their alias entries are empty, and the report says so.
  OpenUserList(UserList({kTemplate, kSysop, kBob}));
  board_.WriteBytes("MSGS/USERS.BBS", Join({Bytes(158, 0x11), Bytes(158, 0x22), Bytes(158, 0x33),
                                            Bytes(158, 0x44)}));
  SyncReport report = Rebuild(5);
  EXPECT_TRUE(report.ok()) << report.error << " " << report.error_file;
  EXPECT_EQ(report.unreadable_users, 2);
  EXPECT_EQ(report.users_written, 2);
  EXPECT_EQ(board_.ReadBytes("MSGS/USERS.BBS"),
            Join({QbbsBytes(kSysop, 1, 0), QbbsBytes(kBob, 2, 0), Bytes(158, 0x33), Bytes(158, 0x44)}));
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"),
            Join({AliasBytes("EMPTYRECORD"), AliasBytes("Sysop"), AliasBytes("Bobby"), Bytes(36, 0),
                  Bytes(36, 0)}));
}

TEST_F(FullRebuildTest, ClosedUsersFileTouchesNothing) {
  OpenUserList(UserList({kTemplate, kSysop}));
  const Bytes old_alias(36 * 2, 0x66);
  board_.WriteBytes("MSGS/ALIAS.BBS", old_alias);
  DosFile users_bbs(158);  // never opened
  DosFile alias_bbs(36);
  SyncReport report =
      FullRebuild(user_list_, 2, users_bbs, alias_bbs, "C:\\MSGS\\ALIAS.BBS", *console_, 0);
  EXPECT_EQ(report.error, 103);
  EXPECT_EQ(report.error_file, "C:\\MSGS\\USERS.BBS");
  EXPECT_EQ(board_.ReadBytes("MSGS/ALIAS.BBS"), old_alias);
}

// --- Helpers for the in-place update ---

TEST(SameUserTest, Cases) {
  struct Case {
    std::string old_name;  // USERS.BBS Name
    std::string real_name;  // USER.LST RealName
    bool same;
  };
  const Case cases[] = {
      {"John Smith", "John Smith", true},
      {"JOHN SMITH", "john smith", true},
      {"JohnSmith", " John  Smith ", true},
      {"John Smith", "John Smyth", false},
      {"", "", true},
      // A RealName of 36 characters is stored cut to 35: still the same user.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", true},
  };
  for (const Case& c : cases) {
    QbbsUser old_record;
    PutCounted(old_record.bytes.data(), c.old_name);
    TagUser tag;
    PutCounted(tag.bytes.data() + 37, c.real_name);
    EXPECT_EQ(IsSameUser(old_record, tag), c.same) << c.old_name << " / " << c.real_name;
  }
}

TEST(IsShortenedNameTest, SixteenCharactersOrMoreThatStartTheName) {
  const struct {
    const char* door_name;
    const char* full_name;
    bool shortened;
  } cases[] = {
      {"Christopher Rich", "Christopher Richardson", true},
      {"CHRISTOPHER RICH", "christopher richardson", true},
      {"Christopher  Rich", "Christopher Richardson", true},       // blanks ignored as in NameKey
      {"Christopher Rich  ", "Christopher Richardson", true},      // trailing blanks are no characters
      {"Christopher Richardson", "Christopher Richardson", true},  // the whole name starts it too
      {"Christopher Ric", "Christopher Richardson", false},        // 15 characters
      {"   Christopher Ric", "Christopher Richardson", false},     // still 15
      {"Christopher Rick", "Christopher Richardson", false},       // not its start
      {"Christopher Richardsonn", "Christopher Richardson", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsShortenedName(c.door_name, c.full_name), c.shortened) << c.door_name << " / " << c.full_name;
  }
}

TEST(SameLastDateTest, Cases) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"01-07-94", "01-07-94", true},
      {" 1-07-94", "1-07-94", true},
      {"01-07-94", "01-08-94", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    QbbsUser a, b;
    PutCounted(a.bytes.data() + 110, c.a);
    PutCounted(b.bytes.data() + 110, c.b);
    EXPECT_EQ(SameLastDate(a, b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace bront
