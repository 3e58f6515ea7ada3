// SLK.DAT: the daily download limit in kilobytes for each TAG security level.
#ifndef BRONT_FORMATS_SLK_TABLE_H_
#define BRONT_FORMATS_SLK_TABLE_H_

#include <cstdint>

#include "formats/record.h"

namespace bront {

// 256 signed little-endian words; entry L is the limit of security level L.
class SlkTable : public FixedRecord<512> {
 public:
  static constexpr BlockField Limits{0, 512};

  // The limit of `level`; 0 for a level outside 0..255.
  int16_t Limit(int level) const;
  // A level outside 0..255 changes nothing.
  void SetLimit(int level, int16_t limit);
  // Every level gets `limit`, as a program's default when SLK.DAT is absent.
  void Fill(int16_t limit);
};
static_assert(sizeof(SlkTable) == 512);

}  // namespace bront

#endif  // BRONT_FORMATS_SLK_TABLE_H_
