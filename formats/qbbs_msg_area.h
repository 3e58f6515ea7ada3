// MSGCFG.DAT: 200 records of 148 bytes, record n - 1 for Hudson board n.
#ifndef BRONT_FORMATS_QBBS_MSG_AREA_H_
#define BRONT_FORMATS_QBBS_MSG_AREA_H_

#include "formats/record.h"

namespace bront {

// Strings carry a length byte ahead of their characters, so Name covers 0..40 and OriginLine
// 46..104, which leaves 41 and 105 free for single bytes.
class QbbsMsgArea : public FixedRecord<148> {
 public:
  static constexpr StringField Name{0, 40};
  static constexpr ByteField AreaType{41};
  static constexpr ByteField Kinds{42};
  static constexpr ByteField Byte43{43};
  static constexpr ByteField Mode{44};
  static constexpr ByteField AkaIndex{45};
  static constexpr StringField OriginLine{46, 58};
  static constexpr ByteField Byte105{105};
  static constexpr WordField Limit1{106};
  static constexpr WordField Limit2{108};
  static constexpr WordField Limit3{110};
  // Four six-byte access entries run back to back over 112..135, up to Block136.
  static constexpr AccessField FirstSecurity{112};
  static constexpr AccessField SecondSecurity{118};
  static constexpr AccessField ThirdSecurity{124};
  static constexpr AccessField SysopSecurity{130};
  static constexpr BlockField Block136{136, 12};
};
static_assert(sizeof(QbbsMsgArea) == 148);
// The comparison lets a gap pass but stops the build on an overlap.
static_assert(EndOf(QbbsMsgArea::OriginLine) <= QbbsMsgArea::Byte105.offset);
static_assert(EndOf(QbbsMsgArea::Block136) == QbbsMsgArea::kSize);

// Boards count from 1, so valid record indexes are 0..199.
inline constexpr int kMsgAreaCount = 200;

}  // namespace bront

#endif  // BRONT_FORMATS_QBBS_MSG_AREA_H_
