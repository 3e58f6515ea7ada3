/*
 * Checks the byte layout of the message-area and file-area records. Strings, bytes and words go
 * through the shared helpers with literal offsets. Access entries are stored in a blank record,
 * and the list of offsets that then differ from another blank one shows both a wrong position and
 * a stray write.
 */
#include <gtest/gtest.h>

#include "formats/qbbs_file_area.h"
#include "formats/qbbs_msg_area.h"
#include "formats/record_test_util.h"

namespace bront {
namespace {

TEST(QbbsMsgAreaTest, FieldsSitWhereTheLayoutPutsThem) {
  using A = QbbsMsgArea;
  ExpectStringAt<A>("Name", A::Name, 0, 40);
  ExpectStringAt<A>("OriginLine", A::OriginLine, 46, 58);
  const struct {
    const char* name;
    ByteField field;
    size_t offset;
  } bytes[] = {
      {"AreaType", A::AreaType, 41}, {"Kinds", A::Kinds, 42},       {"Byte43", A::Byte43, 43},
      {"Mode", A::Mode, 44},         {"AkaIndex", A::AkaIndex, 45}, {"Byte105", A::Byte105, 105},
  };
  for (const auto& b : bytes) ExpectByteAt<A>(b.name, b.field, b.offset);
  ExpectWordAt<A>("Limit1", A::Limit1, 106);
  ExpectWordAt<A>("Limit2", A::Limit2, 108);
  ExpectWordAt<A>("Limit3", A::Limit3, 110);
}

TEST(QbbsMsgAreaTest, AccessEntriesInOrder) {
  QbbsMsgArea a;
  QbbsAccess access;
  // Different low and high bytes make the byte order visible: 0x0102 lands as 02, then 01.
  access.level = 0x0102;
  access.flags.Add(1);
  a.Set(QbbsMsgArea::FirstSecurity, access);
  a.Set(QbbsMsgArea::SysopSecurity, access);
  // An entry is a two-byte level followed by its flags, so flag 1 sets bit 1 (0x02) of the third
  // byte, at 112 + 2 = 114 and 130 + 2 = 132.
  EXPECT_EQ(DifferingOffsets(QbbsMsgArea{}, a), (std::vector<size_t>{112, 113, 114, 130, 131, 132}));
  EXPECT_EQ(a.bytes[112], 0x02);
  EXPECT_EQ(a.bytes[113], 0x01);
  EXPECT_EQ(a.bytes[114], 0x02);
  EXPECT_EQ(a.Get(QbbsMsgArea::SecondSecurity), QbbsAccess{});
  EXPECT_EQ(QbbsMsgArea::ThirdSecurity.offset, 124u);
}

TEST(QbbsFileAreaTest, FieldsSitWhereTheLayoutPutsThem) {
  using A = QbbsFileArea;
  ExpectStringAt<A>("Name", A::Name, 0, 66);
  ExpectStringAt<A>("AreaPath", A::AreaPath, 67, 66);
  ExpectStringAt<A>("ListPath", A::ListPath, 134, 66);
  ExpectByteAt<A>("Byte201", A::Byte201, 201);
  ExpectByteAt<A>("Byte202", A::Byte202, 202);
  ExpectByteAt<A>("Byte203", A::Byte203, 203);
  QbbsFileArea a;
  QbbsAccess access;
  access.level = 5;
  a.Set(A::FirstSecurity, access);
  a.Set(A::SecondSecurity, access);
  a.Set(A::ThirdSecurity, access);
  // Level 5 has a zero high byte and no flag is set, so just the first byte of each entry differs.
  EXPECT_EQ(DifferingOffsets(QbbsFileArea{}, a), (std::vector<size_t>{204, 210, 216}));
}

}  // namespace
}  // namespace bront
