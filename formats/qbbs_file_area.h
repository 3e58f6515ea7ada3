// FILECFG.DAT: one 234-byte record per QuickBBS file area.
#ifndef BRONT_FORMATS_QBBS_FILE_AREA_H_
#define BRONT_FORMATS_QBBS_FILE_AREA_H_

#include "formats/record.h"

namespace bront {

// Each string takes a length byte plus its capacity: Name covers 0..66, so AreaPath starts at 67.
class QbbsFileArea : public FixedRecord<234> {
 public:
  static constexpr StringField Name{0, 66};
  static constexpr StringField AreaPath{67, 66};
  static constexpr StringField ListPath{134, 66};
  static constexpr ByteField Byte201{201};
  static constexpr ByteField Byte202{202};
  static constexpr ByteField Byte203{203};
  // An access entry takes six bytes, which puts the three at 204, 210 and 216 and Block222 right
  // behind them.
  static constexpr AccessField FirstSecurity{204};
  static constexpr AccessField SecondSecurity{210};
  static constexpr AccessField ThirdSecurity{216};
  static constexpr BlockField Block222{222, 12};
};
static_assert(sizeof(QbbsFileArea) == 234);
static_assert(EndOf(QbbsFileArea::ListPath) <= QbbsFileArea::Byte201.offset);
// 222 + 12 = 234, so the named fields reach the record's last byte.
static_assert(EndOf(QbbsFileArea::Block222) == QbbsFileArea::kSize);

}  // namespace bront

#endif  // BRONT_FORMATS_QBBS_FILE_AREA_H_
