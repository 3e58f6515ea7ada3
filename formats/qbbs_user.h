// QuickBBS's USERS.BBS record (also embedded in EXITINFO.BBS) and ALIAS.BBS entry.
#ifndef BRONT_FORMATS_QBBS_USER_H_
#define BRONT_FORMATS_QBBS_USER_H_

#include "formats/record.h"

namespace bront {

// The fields tile the record without a gap: a string takes one length byte plus its capacity (Name
// 0..35, City from 36), and the last long ends at 154 + 4 = 158. Resizing one field would
// therefore run into the next or open a hole, and ExitInfo's User block has to keep the same size.
class QbbsUser : public FixedRecord<158> {
 public:
  static constexpr StringField Name{0, 35};
  static constexpr StringField City{36, 25};
  static constexpr StringField Password{62, 15};
  static constexpr StringField DataPhone{78, 12};
  static constexpr StringField HomePhone{91, 12};
  static constexpr StringField LastTime{104, 5};   // HH:MM
  static constexpr StringField LastDate{110, 8};   // MM-DD-YY
  static constexpr ByteField Attributes{119};
  // Four bytes, 120..123, with eight flags to a byte: flag 26 is bit 2 of byte 123.
  static constexpr QbbsFlagsField Flags{120};
  static constexpr WordField Credit{124};
  static constexpr WordField Pending{126};
  static constexpr WordField MsgsPosted{128};
  static constexpr WordField Word130{130};
  static constexpr WordField SecurityLevel{132};
  static constexpr WordField TimesCalled{134};
  static constexpr WordField UploadCount{136};
  static constexpr WordField DownloadCount{138};
  static constexpr WordField UploadKTotal{140};
  static constexpr WordField DownloadKTotal{142};
  static constexpr WordField TodayK{144};
  static constexpr WordField Elapsed{146};
  static constexpr WordField ScreenLength{148};
  static constexpr WordField Word150{150};
  static constexpr WordField OwnNumber{152};
  // Four bytes wide, unlike the words before it; a count such as 34333 would not fit a signed
  // word.
  static constexpr LongField DateDayCount{154};
};
static_assert(sizeof(QbbsUser) == 158);
static_assert(EndOf(QbbsUser::DateDayCount) == QbbsUser::kSize);

// One ALIAS.BBS record: the user's handle, cut to 35 characters.
class AliasEntry : public FixedRecord<36> {
 public:
  static constexpr StringField Name{0, 35};
};
// One length byte plus 35 characters.
static_assert(sizeof(AliasEntry) == 36);

}  // namespace bront

#endif  // BRONT_FORMATS_QBBS_USER_H_
