/*
 * Reads and writes the table's 16-bit entries by level, checking the level first because the
 * record's own bounds check covers the block, not an index added afterwards.
 */
#include "formats/slk_table.h"

namespace bront {

namespace {

constexpr int kLevels = 256;

}  // namespace

int16_t SlkTable::Limit(int level) const {
  if (level < 0 || level >= kLevels) return 0;
  return static_cast<int16_t>(GetU16(Data(Limits) + 2 * level));
}

void SlkTable::SetLimit(int level, int16_t limit) {
  if (level < 0 || level >= kLevels) return;
  PutU16(Data(Limits) + 2 * level, static_cast<uint16_t>(limit));
}

void SlkTable::Fill(int16_t limit) {
  for (int level = 0; level < kLevels; ++level) SetLimit(level, limit);
}

}  // namespace bront
