// The bytes brontel leaves for the door: EXITINFO.BBS, USERS.BBS, ALIAS.BBS
// and DORINFOn.DEF, for the known caller on a small board.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "doorprep/door_test_board.h"

namespace bront {
namespace {

using doorprep_test::Bytes;
using doorprep_test::CallArgs;
using doorprep_test::DoorTestBoard;
using doorprep_test::ExpectedCallerRecord;
using doorprep_test::ExpectedExitInfo;
using doorprep_test::ExpectedPlainRecord;
using doorprep_test::MakeCaller;
using doorprep_test::MakePlainUser;
using doorprep_test::PutText;
using doorprep_test::PutWord;

// The drop file for the default arguments of CallArgs. Names take two lines: "JOHN Q PUBLIC" gives
// "JOHN" and "QPUBLIC", split at the first blank with the later one dropped. The sixth line is the
// node number, which also goes into the file's name, and the last three are graphics, security
// level and minutes.
const std::string kDorInfo =
    "KELVARN TEST BOARD\r\n"
    "SYSOP\r\n"
    "ONE\r\n"
    "COM1\r\n"
    "2400 BAUD,N,8,1\r\n"
    "1\r\n"
    "JOHN\r\n"
    "QPUBLIC\r\n"
    "OTTAWA, ON\r\n"
    "1\r\n"
    "20\r\n"
    "60\r\n";

// An index past the end gives false instead of a read out of bounds. The cast is needed because
// isdigit is undefined for a negative char, which a byte of 0x80 or more can be.
bool IsDigitAt(const std::string& s, size_t i) {
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// The login time (HH:MM) and date (MM/DD/YY) come from the clock: checked by
// their form, then copied into `expected` so that every other byte is compared.
void ExpectExitInfo(const DoorTestBoard& b, ExitInfo expected) {
  const std::string got = b.board.Read("QBBS\\EXITINFO.BBS");
  // The size is settled first, because the fixed offsets below would run past the end of a short
  // file. A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), ExitInfo::kSize);
  const std::string time = got.substr(421, 5);
  const std::string date = got.substr(427, 8);
  // Both texts carry a length byte in front. The time has its length at 420 and its characters at
  // 421 to 425; the date has its length at 426 and its characters at 427 to 434.
  EXPECT_EQ(got[420], 5);
  EXPECT_TRUE(IsDigitAt(time, 0) && IsDigitAt(time, 1) && time[2] == ':' && IsDigitAt(time, 3) &&
              IsDigitAt(time, 4))
      << time;
  // Two digits cannot make a negative number, so the upper bound alone is checked here.
  EXPECT_LT(std::stoi(time.substr(0, 2)), 24);
  EXPECT_LT(std::stoi(time.substr(3, 2)), 60);
  EXPECT_EQ(got[426], 8);
  EXPECT_TRUE(IsDigitAt(date, 0) && IsDigitAt(date, 1) && date[2] == '/' && IsDigitAt(date, 3) &&
              IsDigitAt(date, 4) && date[5] == '/' && IsDigitAt(date, 6) && IsDigitAt(date, 7))
      << date;
  const int month = std::stoi(date.substr(0, 2));
  const int day = std::stoi(date.substr(3, 2));
  EXPECT_TRUE(month >= 1 && month <= 12) << date;
  EXPECT_TRUE(day >= 1 && day <= 31) << date;
  // Bytes 420 to 434 are the two texts with their length bytes, all checked above. Taking them
  // from the file leaves the comparison below exact for the rest of the record.
  for (size_t i = 420; i < 435; ++i) expected.bytes[i] = static_cast<uint8_t>(got[i]);
  EXPECT_EQ(got, Bytes(expected));
}

// Builds a whole ALIAS.BBS in file order. The index is the user number, so entry 0 is a
// placeholder and the caller, user 2, is entry 2. USERS.BBS has no placeholder: the same caller is
// its record 1.
std::vector<AliasEntry> Aliases(std::initializer_list<const char*> names) {
  std::vector<AliasEntry> entries;
  for (const char* name : names) entries.push_back(DoorTestBoard::Alias(name));
  return entries;
}

// A USERS.BBS record that no conversion would make, standing for the door's
// own data in records brontel must not touch.
QbbsUser OpaqueRecord(std::string_view name, uint8_t filler) {
  QbbsUser q;
  // The filler goes in before the name, which would otherwise be overwritten. Tests give
  // neighbouring records different fillers, so a record that is changed or lands in another's
  // place shows up in the byte comparison.
  for (auto& byte : q.bytes) byte = filler;
  PutText(q, 0, name);
  return q;
}

// The caller's old record as the door left it after an earlier call.
QbbsUser OldCallerRecord(std::string_view name, std::string_view last_date, uint16_t today_k) {
  // Bytes outside the three fields stay 0x5A, so an update that left part of the old record
  // standing would fail the comparison with the expected record. The last date is at offset 110
  // and the kilobytes of today are at 144.
  QbbsUser q = OpaqueRecord(name, 0x5A);
  PutText(q, 110, last_date);
  PutWord(q, 144, today_k);
  return q;
}

// USERS.BBS has one record where USER.LST needs three, so Run finds it incomplete and goes to the
// full rebuild without trying an update in place.
TEST(DoorFilesTest, FirstCallBeyondTheEndOfUsersBbsRebuildsBoth) {
  DoorTestBoard b;
  // Only the sysop is in USERS.BBS; the caller (user 2) is beyond its end.
  b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", {OpaqueRecord("SYSOP ONE", 0x11)});
  // Taken before the run, so that the last check can show USER.LST unchanged byte for byte.
  const std::string user_list = b.board.Read("TAG\\USER.LST");
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].bytes, ExpectedPlainRecord("SYSOP ONE", 1).bytes);
  EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(false).bytes);  // full-rebuild variant
  EXPECT_EQ(users[2].bytes, ExpectedPlainRecord("MADONNA", 3).bytes);
  const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
  // The spelling of the placeholder tells which code wrote the file: the full rebuild leaves
  // "EMPTYRECORD", while RebuildAliasFile writes "EmptyRecord". The tests below rely on this
  // difference.
  const std::vector<AliasEntry> expected_aliases = Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"});
  ASSERT_EQ(aliases.size(), expected_aliases.size());
  for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, expected_aliases[i].bytes) << i;

  // EXITINFO.BBS holds the caller as BuildRecords converted him, with `true`, even though the
  // rebuilt USERS.BBS holds the other variant. The numbers are the connect rate, the minutes and
  // the download limit in K.
  ExpectExitInfo(b, ExpectedExitInfo(ExpectedCallerRecord(true), 2400, 60, 200));
  EXPECT_EQ(b.board.Read("QBBS\\DORINFO1.DEF"), kDorInfo);
  EXPECT_EQ(b.board.Read("TAG\\USER.LST"), user_list) << "USER.LST is never written";
}

// The file is long enough and ALIAS.BBS is current, so the rebuild comes from the caller's place
// alone: record 1 holds "SOMEONE ELSE", and ReadInPlaceRecord therefore returns false. Records 3
// and 4 belong to no user of USER.LST and must survive.
TEST(DoorFilesTest, RebuildKeepsRecordsBeyondTheLastUser) {
  DoorTestBoard b;
  const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11), OpaqueRecord("SOMEONE ELSE", 0x22),
                                     OpaqueRecord("MADONNA", 0x33), OpaqueRecord("GONE ONE", 0x44),
                                     OpaqueRecord("GONE TWO", 0x55)};
  b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
  b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS", Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"}));
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The backspace takes the cursor back over the "1", so that "100%" is shown in its place. This
  // progress text comes from the full rebuild, and its absence is used elsewhere as the sign of an
  // update in place.
  EXPECT_NE(caller.find("    Percent Done = 1\b100%"), std::string::npos) << caller;
  const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(users.size(), 5u);
  EXPECT_EQ(users[0].bytes, ExpectedPlainRecord("SYSOP ONE", 1).bytes);
  EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(false).bytes);
  EXPECT_EQ(users[2].bytes, ExpectedPlainRecord("MADONNA", 3).bytes);
  EXPECT_EQ(users[3].bytes, old[3].bytes);
  EXPECT_EQ(users[4].bytes, old[4].bytes);
}

TEST(DoorFilesTest, InPlaceUpdateCarriesTodayKOnlyForTheSameLastDate) {
  // One old USERS.BBS record of the caller, and the kilobytes expected after the call in both
  // USERS.BBS and EXITINFO.BBS.
  struct Case {
    const char* old_name;
    const char* old_last_date;
    uint16_t old_today_k;
    uint16_t today_k;
  };
  // The caller's own last date is 03-07-94. With the same date in the old record, its 300 K are
  // carried over; with 03-08-94 they are dropped and the count is 0. An old count of 0 skips the
  // carrying altogether, whatever the dates.
  const Case cases[] = {
      {"JOHN Q PUBLIC", "03-07-94", 300, 300},
      {"john q  public", "03-07-94", 300, 300},  // names compared without blanks, in any case
      {"JOHN Q PUBLIC", "03-08-94", 300, 0},
      {"JOHN Q PUBLIC", "03-07-94", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.old_name) + " " + c.old_last_date);
    // Each case needs a board of its own, since a run rewrites the files that the next case would
    // start from.
    DoorTestBoard b;
    const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11),
                                       OldCallerRecord(c.old_name, c.old_last_date, c.old_today_k),
                                       OpaqueRecord("MADONNA", 0x33)};
    b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
    // Current alias file: the caller's handle in other letters still matches.
    b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS", Aliases({"EMPTYRECORD", "Sysop", "JOHNNY", "Madge"}));
    std::string caller;
    const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The two lines are searched for as one text, which proves that nothing is sent between the
    // end of the update in place and the drop file's message.
    EXPECT_NE(caller.find("    JOHN Q PUBLIC Already Exists... Update Complete! \r\n"
                          "    DorInfo1.Def Written.. Conversion Complete\r\n"),
              std::string::npos)
        << caller;
    EXPECT_EQ(caller.find("Percent Done"), std::string::npos);

    // The in-place variant of the record, with the count at offset 144 set to what the case
    // expects. The neighbours keep their fillers, so a write at the wrong position would be seen.
    QbbsUser expected = ExpectedCallerRecord(true);
    PutWord(expected, 144, c.today_k);
    const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].bytes, old[0].bytes);
    EXPECT_EQ(users[1].bytes, expected.bytes);
    EXPECT_EQ(users[2].bytes, old[2].bytes);
    const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
    // The placeholder keeps its capitals because no rebuild ran, yet "JOHNNY" has become "Johnny":
    // UpdateInPlace writes the caller's alias entry even when the old one already matched.
    const std::vector<AliasEntry> expected_aliases = Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"});
    ASSERT_EQ(aliases.size(), 4u);
    for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, expected_aliases[i].bytes) << i;
    // EXITINFO.BBS is first written before USERS.BBS is read. When kilobytes are carried over,
    // UpdateInPlace has to write it again, and without that second write the first two cases would
    // show 0 here instead of 300.
    ExpectExitInfo(b, ExpectedExitInfo(expected, 2400, 60, 200));
  }
}

// The caller's entry counts as current whatever its letter case and blanks:
// ALIAS.BBS is not rebuilt (its placeholder stays "EMPTYRECORD"), and the
// in-place update puts the handle back as TAG spells it.
TEST(DoorFilesTest, AliasInAnotherSpellingIsCurrent) {
  for (const char* spelling : {"JOHNNY", "john ny", " J o h n n y "}) {
    SCOPED_TRACE(spelling);
    DoorTestBoard b;
    const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11), OldCallerRecord("JOHN Q PUBLIC", "", 0),
                                       OpaqueRecord("MADONNA", 0x33)};
    b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
    // The neighbours are in lower case on purpose. A rebuild would take "Sysop" and "Madge" from
    // USER.LST, so their spelling, like the placeholder's, shows that only the caller's entry was
    // written.
    b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS", Aliases({"EMPTYRECORD", "sysop", spelling, "madge"}));
    std::string caller;
    const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
    const std::vector<AliasEntry> expected = Aliases({"EMPTYRECORD", "sysop", "Johnny", "madge"});
    ASSERT_EQ(aliases.size(), expected.size());
    for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, expected[i].bytes) << i;
  }
}

// Handle and RealName fill their 36 characters; ALIAS.BBS and USERS.BBS hold
// only the first 35. The stored forms still show the same caller, so neither
// file is rebuilt on every call.
TEST(DoorFilesTest, NamesLongerThanTheQuickBbsFieldsStillMatch) {
  const std::string handle = "HANDLE-OF-THIRTY-SIX-CHARACTERS-LONG";
  const std::string real_name = "A VERY LONG REAL NAME OF THIRTY SIXX";
  // The lengths are asserted because the test depends on being exactly one character over the 35
  // that the QuickBBS fields hold; a changed text of 35 or fewer would test nothing.
  ASSERT_EQ(handle.size(), 36u);
  ASSERT_EQ(real_name.size(), 36u);
  DoorTestBoard b;
  std::vector<TagUser> users = DoorTestBoard::Users();
  // The handle's 36 characters and their length byte fill offsets 0 to 36, which is why the real
  // name starts at 37.
  PutText(users[2], 0, handle);      // Handle
  PutText(users[2], 37, real_name);  // RealName
  b.board.WriteRecords<TagUser>("TAG\\USER.LST", users);
  const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11),
                                     OldCallerRecord(real_name.substr(0, 35), "", 0),
                                     OpaqueRecord("MADONNA", 0x33)};
  b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
  // The alias file holds the handle already cut to 35 characters. CheckAliasFile passes the handle
  // from USER.LST through an AliasEntry before comparing, so both sides are cut alike; compared at
  // full length they would differ on every call.
  b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS",
                                   Aliases({"EMPTYRECORD", "Sysop", handle.substr(0, 35).c_str(), "Madge"}));
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(caller.find("    " + real_name.substr(0, 35) + " Already Exists... Update Complete! \r\n"),
            std::string::npos)
      << caller;
  EXPECT_EQ(caller.find("Percent Done"), std::string::npos);
  const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
  ASSERT_EQ(aliases.size(), 4u);
  // "EMPTYRECORD" still in entry 0 means that the shortened handle was accepted as current and
  // RebuildAliasFile did not run.
  EXPECT_EQ(aliases[0].bytes, DoorTestBoard::Alias("EMPTYRECORD").bytes);
  EXPECT_EQ(aliases[2].bytes, DoorTestBoard::Alias(handle.substr(0, 35)).bytes);
  const std::vector<QbbsUser> got = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bytes, old[0].bytes);
  EXPECT_EQ(got[2].bytes, old[2].bytes);
}

TEST(DoorFilesTest, StaleAliasFileIsRebuilt) {
  // An ALIAS.BBS that CheckAliasFile must reject, while USERS.BBS is whole and has the caller in
  // his place.
  struct Case {
    const char* name;
    std::vector<AliasEntry> aliases;
  };
  // Four entries are needed and the caller's is entry 2. The second case has the right handle
  // there and fails on its count of 3 alone. The third has enough entries, 6, and fails on the
  // handle. In the empty file entry 2 is not read, so a blank name is compared.
  const Case cases[] = {
      {"other handle at the caller's entry", Aliases({"EMPTYRECORD", "Sysop", "SOMEBODY", "Madge"})},
      {"fewer entries than USER.LST", Aliases({"EMPTYRECORD", "Sysop", "Johnny"})},
      {"more entries than USER.LST", Aliases({"EMPTYRECORD", "Sysop", "SOMEBODY", "Madge", "Old", "Older"})},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorTestBoard b;
    const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11), OldCallerRecord("JOHN Q PUBLIC", "", 0),
                                       OpaqueRecord("MADONNA", 0x33)};
    b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
    b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS", c.aliases);
    std::string caller;
    const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
    // Rebuilt by the alias check ("EmptyRecord"); the users file stays in place.
    const std::vector<AliasEntry> expected = Aliases({"EmptyRecord", "Sysop", "Johnny", "Madge"});
    // The exact count matters for the six-entry case: RebuildAliasFile creates the file anew, so
    // "Old" and "Older" must be gone.
    ASSERT_EQ(aliases.size(), expected.size());
    for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, expected[i].bytes) << i;
    const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].bytes, old[0].bytes);
    // The in-place variant shows that rebuilding ALIAS.BBS did not drag USERS.BBS into a full
    // rebuild.
    EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(true).bytes);
    EXPECT_EQ(users[2].bytes, old[2].bytes);
  }
}

// Users files shorter than USER.LST needs are what a rebuild cut off by a
// full disk or a kill leaves: they are rebuilt whole even when the caller's
// record in them is current. Whole ones keep the update in place.
TEST(DoorFilesTest, UsersFilesCutShortAreRebuiltWhole) {
  // How many leading records of two good files are left, and whether the full rebuild is expected.
  struct Case {
    const char* name;
    size_t users_records;  // of the three USER.LST needs
    size_t alias_entries;  // of the four
    bool rebuilt;
  };
  // With two records in USERS.BBS the caller, record 1, is present and current, but user 3 has no
  // record, so the count alone must force the rebuild. A short ALIAS.BBS does not count as an
  // incomplete users file and leaves the update in place standing.
  const Case cases[] = {
      {"USERS.BBS empty", 0, 4, true},
      {"USERS.BBS of one record", 1, 4, true},
      {"USERS.BBS one record short, the caller's current", 2, 4, true},
      {"ALIAS.BBS one entry short", 3, 3, false},  // the alias check rebuilds it alone
      {"both whole", 3, 4, false},
  };
  const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11), OldCallerRecord("JOHN Q PUBLIC", "", 0),
                                     OpaqueRecord("MADONNA", 0x33)};
  const std::vector<AliasEntry> old_aliases = Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorTestBoard b;
    // Keeps the first records of the good file, as a write cut off partway would. A count of 2
    // leaves the sysop and the caller and drops MADONNA.
    b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", {old.begin(), old.begin() + static_cast<std::ptrdiff_t>(c.users_records)});
    b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS",
                                     {old_aliases.begin(), old_aliases.begin() + static_cast<std::ptrdiff_t>(c.alias_entries)});
    std::string caller;
    const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
    const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
    ASSERT_EQ(users.size(), 3u);
    ASSERT_EQ(aliases.size(), 4u);
    if (c.rebuilt) {
      // The progress text and the plain records of the neighbours both point to the full rebuild;
      // an update in place would have left the fillers 0x11 and 0x33.
      EXPECT_NE(caller.find("    Percent Done = 1"), std::string::npos) << caller;
      EXPECT_EQ(users[0].bytes, ExpectedPlainRecord("SYSOP ONE", 1).bytes);
      EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(false).bytes);
      EXPECT_EQ(users[2].bytes, ExpectedPlainRecord("MADONNA", 3).bytes);
      EXPECT_EQ(aliases[0].bytes, DoorTestBoard::Alias("EMPTYRECORD").bytes);
    } else {
      EXPECT_NE(caller.find("    JOHN Q PUBLIC Already Exists... Update Complete! \r\n"), std::string::npos) << caller;
      EXPECT_EQ(users[0].bytes, old[0].bytes);
      EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(true).bytes);
      EXPECT_EQ(users[2].bytes, old[2].bytes);
      // Three entries make CheckAliasFile ask for a rebuild, which writes "EmptyRecord"; with four
      // the old placeholder stays.
      EXPECT_EQ(aliases[0].bytes, DoorTestBoard::Alias(c.alias_entries == 4 ? "EMPTYRECORD" : "EmptyRecord").bytes);
    }
    // Starts at 1 because the placeholder depends on the path taken. The other entries were seeded
    // as USER.LST spells them, so they must come out the same on either path.
    for (size_t i = 1; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, old_aliases[i].bytes) << i;
  }
}

// A new caller and a stale ALIAS.BBS: the full rebuild alone writes ALIAS.BBS
// (USER.LST is read once), with the same bytes as an alias rebuild followed
// by the full rebuild would leave.
TEST(DoorFilesTest, NewCallerWithAStaleAliasFile) {
  DoorTestBoard b;
  // One record of the three needed makes USERS.BBS incomplete, and Run then skips RebuildAliasFile
  // even though "SOMEBODY" stands in the caller's entry.
  b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", {OpaqueRecord("SYSOP ONE", 0x11)});
  b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS",
                                   Aliases({"EMPTYRECORD", "Sysop", "SOMEBODY", "Madge", "Old", "Older"}));
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<AliasEntry> aliases = b.ReadAll<AliasEntry>("QBBS\\MSG\\ALIAS.BBS");
  const std::vector<AliasEntry> expected_aliases = Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"});
  // Six entries must come down to four. ALIAS.BBS is written anew, unlike USERS.BBS, whose records
  // beyond the last user are kept by a full rebuild.
  ASSERT_EQ(aliases.size(), expected_aliases.size());
  for (size_t i = 0; i < aliases.size(); ++i) EXPECT_EQ(aliases[i].bytes, expected_aliases[i].bytes) << i;
  const std::vector<QbbsUser> users = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].bytes, ExpectedPlainRecord("SYSOP ONE", 1).bytes);
  EXPECT_EQ(users[1].bytes, ExpectedCallerRecord(false).bytes);
  EXPECT_EQ(users[2].bytes, ExpectedPlainRecord("MADONNA", 3).bytes);
}

// The same update in place as for a caller on the line, with port 0, no connect rate and a time
// given as a negative number.
TEST(DoorFilesTest, LocalCall) {
  DoorTestBoard b;
  const std::vector<QbbsUser> old = {OpaqueRecord("SYSOP ONE", 0x11), OldCallerRecord("JOHN Q PUBLIC", "", 0),
                                     OpaqueRecord("MADONNA", 0x33)};
  b.board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", old);
  b.board.WriteRecords<AliasEntry>("QBBS\\MSG\\ALIAS.BBS", Aliases({"EMPTYRECORD", "Sysop", "Johnny", "Madge"}));
  CallArgs args;
  args.baud = "Local";
  args.port = "0";
  args.speed = "0";
  // The two files treat the sign differently: EXITINFO.BBS gets the limit as 30 minutes, while
  // DORINFO1.DEF repeats the argument as text, "-30".
  args.minutes = "-30";
  args.graphics = "0";
  std::string caller;
  const test::RunResult r = b.RunOnLine(args, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // On port 0 nothing may be sent to the line; the messages belong to the local screen.
  EXPECT_EQ(caller, "");
  const QbbsUser expected = ExpectedCallerRecord(true, /*local_call=*/true);
  // The checked access with at() fails the test when the record is absent, where plain indexing
  // would read past the end.
  EXPECT_EQ(b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS").at(1).bytes, expected.bytes);
  ExpectExitInfo(b, ExpectedExitInfo(expected, 0, 30, 200));
  EXPECT_EQ(b.board.Read("QBBS\\DORINFO1.DEF"),
            "KELVARN TEST BOARD\r\nSYSOP\r\nONE\r\nCOM0\r\nLocal BAUD,N,8,1\r\n1\r\nJOHN\r\nQPUBLIC\r\n"
            "OTTAWA, ON\r\n0\r\n20\r\n-30\r\n");
}

TEST(DoorFilesTest, DownloadLimitFromSlkDat) {
  // A size for SLK.DAT and the download limit that EXITINFO.BBS must then show for the caller,
  // whose security level is 20.
  struct Case {
    const char* name;
    size_t size;  // bytes of SLK.DAT; 0 = no file
    uint16_t limit_k;
  };
  // Level 20 takes bytes 40 and 41, so a file of 42 bytes just holds it and one of 40 bytes ends
  // right before it. A level the file does not reach gets the same 200 K as when there is no file.
  const Case cases[] = {
      {"no SLK.DAT", 0, 200},
      {"whole table", 512, 300},
      {"short table holding level 20", 42, 300},
      {"short table without level 20", 40, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorTestBoard b;
    if (c.size > 0) {
      // The table has 256 levels of two bytes each, low byte first. Every other level gets 5 K, so
      // a limit read from the wrong place cannot pass for the right one.
      std::string table(512, '\0');
      for (size_t level = 0; level < 256; ++level) table[2 * level] = 5;  // 5 K for every level
      // Low byte 0x2C and high byte 0x01 make 0x012C, which is 300.
      table[40] = 0x2C;  // level 20: 300
      table[41] = 0x01;
      b.board.Write("QBBS\\SLK.DAT", table.substr(0, c.size));
    }
    std::string caller;
    const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    ExpectExitInfo(b, ExpectedExitInfo(ExpectedCallerRecord(true), 2400, 60, c.limit_k));
  }
}

TEST(DoorFilesTest, NodeNumberFromStatusOfAMultiNodeBoard) {
  DoorTestBoard b;
  // A multi-node status with node 3. WriteDropFile then takes the node from STATUS.DAT and not
  // from the configuration, whose node gives DORINFO1.DEF in the other tests.
  b.board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {doorprep_test::MakeStatus(3)});
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(b.board.Exists("QBBS\\DORINFO1.DEF"));
  std::string expected = kDorInfo;
  // The search starts from the COM1 line because "1\r\n" by itself occurs earlier, at the end of
  // that very line. The 26 characters replaced are 6 for the port line, 17 for the baud line and 3
  // for the node line.
  expected.replace(expected.find("COM1\r\n2400 BAUD,N,8,1\r\n1\r\n"), 26, "COM1\r\n2400 BAUD,N,8,1\r\n3\r\n");
  EXPECT_EQ(b.board.Read("QBBS\\DORINFO3.DEF"), expected);
  EXPECT_NE(caller.find("    DorInfo3.Def Written.. Conversion Complete\r\n"), std::string::npos) << caller;
}

TEST(DoorFilesTest, LineBreaksInValuesCannotAddDropFileLines) {
  DoorTestBoard b;
  std::vector<TagUser> users = DoorTestBoard::Users();
  // The name is split at its first real blank, into "JOHN\r\n255" and "Q", and the line break
  // becomes two blanks afterwards. Were it replaced first, the split would fall after "JOHN".
  PutText(users[2], 37, "JOHN\r\n255 Q");        // RealName
  // 0x1A is the DOS end-of-file character, at which a program reading text may stop; it too must
  // become a blank. The comma after it is no hexadecimal digit and so ends the escape.
  PutText(users[2], 136, "TOWN\r\n255\x1a,ON\n");  // CityState
  b.board.WriteRecords<TagUser>("TAG\\USER.LST", users);
  CallArgs args;
  args.minutes = "60";
  args.graphics = "1";
  std::string caller;
  const test::RunResult r = b.RunOnLine(args, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Still twelve lines. A "255" on a line of its own would push the later values down, and a door
  // reading by line number would take the wrong ones.
  EXPECT_EQ(b.board.Read("QBBS\\DORINFO1.DEF"),
            "KELVARN TEST BOARD\r\nSYSOP\r\nONE\r\nCOM1\r\n2400 BAUD,N,8,1\r\n1\r\nJOHN  255\r\nQ\r\n"
            "TOWN  255 ,ON \r\n1\r\n20\r\n60\r\n");
}

TEST(DoorFilesTest, UserNumberZeroHasNoPlaceOfItsOwn) {
  // A caller whose number is 0 has no USERS.BBS position: the full rebuild
  // runs and marks the record of number 0.
  DoorTestBoard b;
  std::vector<TagUser> users = DoorTestBoard::Users();
  // The user keeps his place as record 2 of USER.LST, where the call looks him up; only the number
  // stored inside the record is 0.
  users[2] = MakePlainUser("Zero", "ZERO USER", 0);
  b.board.WriteRecords<TagUser>("TAG\\USER.LST", users);
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<QbbsUser> got = b.ReadAll<QbbsUser>("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(got.size(), 3u);
  // The rebuild goes by the place in USER.LST, so record 2 still lands at index 1, while the
  // stored number stays 0.
  EXPECT_EQ(got[1].bytes, ExpectedPlainRecord("ZERO USER", 0).bytes);
  const std::string exit_info = b.board.Read("QBBS\\EXITINFO.BBS");
  ASSERT_EQ(exit_info.size(), ExitInfo::kSize);
  // The index is the user number less one, here -1, which is 0xFF in both bytes of a 16-bit value.
  // The cast is needed because a signed char of that value would compare as -1, not as 255.
  EXPECT_EQ(static_cast<uint8_t>(exit_info[445]), 0xFF);  // UserIndex -1
  EXPECT_EQ(static_cast<uint8_t>(exit_info[446]), 0xFF);
}

// The door's files of an earlier call are replaced whole: a full disk at the
// rename of one leaves it as it was, says which file, ends with exit 5 and
// leaves no temporary file; the files replaced before it hold the new call.
// The earlier call's DOORBASE.DAT goes first and a new one comes only once
// every other file is written: a call not prepared whole has no note, so the
// next brontel does not take it for one the door finished.
TEST(DoorFilesTest, AFileThatCannotBeReplacedIsLeftWholeAndNamed) {
  struct Case {
    int rename;  // the replacements come in this order
    const char* file;
  };
  // The count holds as long as EXITINFO.BBS is written once. An update in place that carries
  // kilobytes over writes it a second time, which would move the later files to the next numbers.
  const std::vector<Case> cases = {{1, "EXITINFO.BBS"}, {2, "DORINFO1.DEF"}, {3, "DOORBASE.DAT"}};
  const std::vector<std::string> files = {"EXITINFO.BBS", "DORINFO1.DEF", "DOORBASE.DAT"};
  for (const Case& c : cases) {
    DoorTestBoard b;
    CallArgs args;
    args.port = "0";
    // A good call first, so that the files exist and their proper contents can be kept in `fresh`
    // for comparison.
    ASSERT_EQ(b.Run(args).exit_code, 0);
    std::vector<std::string> fresh;
    for (const std::string& file : files) fresh.push_back(b.board.Read("QBBS\\" + file));
    // Marker texts take the place of the good files. Without them, a file left alone and one
    // replaced with the same bytes could not be told apart.
    for (const std::string& file : files) b.board.Write("QBBS\\" + file, "an earlier call's " + file);

    // The fault strikes the rename, when the new file is already complete under its temporary
    // name, so the old file must still be whole and the temporary one must be cleared away.
    const test::RunResult r =
        b.Run(args, {"BRONT_TEST_FAULT=op=rename,n=" + std::to_string(c.rename) + ",errno=ENOSPC"});
    EXPECT_EQ(r.exit_code, 5) << c.file << r.out;
    EXPECT_NE(r.out.find("C:\\QBBS\\" + std::string(c.file) + " Could Not Be Written.. disk write error"),
              std::string::npos)
        << r.out;
    for (size_t i = 0; i < files.size(); ++i) {
      // Missing in all three cases: RemoveEarlierDoorBase deletes the old note at the start, and
      // the new one is either not attempted, because an earlier failure was noted, or is itself
      // the file that fails.
      if (files[i] == "DOORBASE.DAT") {
        EXPECT_FALSE(b.board.Exists("QBBS\\DOORBASE.DAT")) << c.file;
        continue;
      }
      const std::string got = b.board.Read("QBBS\\" + files[i]);
      if (files[i] == c.file) {
        EXPECT_EQ(got, "an earlier call's " + files[i]) << c.file;
      } else if (files[i] != "EXITINFO.BBS") {  // EXITINFO.BBS holds the login time
        // A failed EXITINFO.BBS does not stop the call: the drop file is still written and must
        // equal that of the good call.
        EXPECT_EQ(got, fresh[i]) << c.file << ": " << files[i];
      } else {
        EXPECT_EQ(got.size(), ExitInfo::kSize) << c.file;
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(b.board.Host("QBBS"))) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace bront
