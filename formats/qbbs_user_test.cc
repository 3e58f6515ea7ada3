/*
 * Checks the user record and the alias record against literal offsets. Strings and words are
 * driven from tables through the shared helpers, while flags and the day count are compared with
 * hand-worked bytes. The alias test covers what happens to a name longer than its field.
 */
#include "formats/qbbs_user.h"

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

using Q = QbbsUser;

TEST(QbbsUserTest, FieldsSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    StringField field;
    size_t offset, capacity;
  } strings[] = {
      {"Name", Q::Name, 0, 35},           {"City", Q::City, 36, 25},
      {"Password", Q::Password, 62, 15},  {"DataPhone", Q::DataPhone, 78, 12},
      {"HomePhone", Q::HomePhone, 91, 12}, {"LastTime", Q::LastTime, 104, 5},
      {"LastDate", Q::LastDate, 110, 8},
  };
  for (const auto& s : strings) ExpectStringAt<Q>(s.name, s.field, s.offset, s.capacity);
  const struct {
    const char* name;
    WordField field;
    size_t offset;
  } words[] = {
      {"Credit", Q::Credit, 124},          {"Pending", Q::Pending, 126},
      {"MsgsPosted", Q::MsgsPosted, 128},  {"Word130", Q::Word130, 130},
      {"SecurityLevel", Q::SecurityLevel, 132}, {"TimesCalled", Q::TimesCalled, 134},
      {"UploadCount", Q::UploadCount, 136}, {"DownloadCount", Q::DownloadCount, 138},
      {"UploadKTotal", Q::UploadKTotal, 140}, {"DownloadKTotal", Q::DownloadKTotal, 142},
      {"TodayK", Q::TodayK, 144},          {"Elapsed", Q::Elapsed, 146},
      {"ScreenLength", Q::ScreenLength, 148}, {"Word150", Q::Word150, 150},
      {"OwnNumber", Q::OwnNumber, 152},
  };
  for (const auto& w : words) ExpectWordAt<Q>(w.name, w.field, w.offset);
  ExpectByteAt<Q>("Attributes", Q::Attributes, 119);
}

TEST(QbbsUserTest, FlagsAndDayCountBytes) {
  QbbsUser u;
  QbbsFlags flags;
  flags.Add(0);
  flags.Add(1);
  flags.Add(26);
  u.Set(Q::Flags, flags);
  u.Set(Q::DateDayCount, 34333);
  // Flag n is bit n % 8 of byte n / 8: flags 0 and 1 give 0x03 in the first byte, flag 26 gives 1
  // << 2 = 0x04 in the fourth.
  const uint8_t flag_bytes[4] = {0x03, 0x00, 0x00, 0x04};
  EXPECT_TRUE(std::equal(flag_bytes, flag_bytes + 4, u.bytes.begin() + 120));
  // 34333 is 0x861D, low byte first.
  const uint8_t day_bytes[4] = {0x1D, 0x86, 0x00, 0x00};
  EXPECT_TRUE(std::equal(day_bytes, day_bytes + 4, u.bytes.begin() + 154));
  // Bytes 121, 122, 156 and 157 hold zero as in a blank record, so they are absent; an extra
  // offset would mean a stray write.
  EXPECT_EQ(DifferingOffsets(QbbsUser{}, u), (std::vector<size_t>{120, 123, 154, 155}));
  EXPECT_EQ(u.Get(Q::Flags), flags);
}

TEST(AliasEntryTest, HandleCutTo35) {
  AliasEntry a;
  // 40 characters exceed the capacity of 35, so the tail is dropped and the length byte holds 35,
  // not 40.
  a.Set(AliasEntry::Name, std::string(40, 'H'));
  EXPECT_EQ(a.bytes[0], 35);
  EXPECT_EQ(a.Get(AliasEntry::Name), std::string(35, 'H'));
}

}  // namespace
}  // namespace bront
