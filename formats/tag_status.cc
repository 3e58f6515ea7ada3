/*
 * Reads and writes single entries of the two per-level word tables in the status record. The level
 * is checked before it is added to the table's address, since the record checks only the 512-byte
 * block and level 256 would land just past it.
 */
#include "formats/tag_status.h"

namespace bront {

namespace {

bool ValidLevel(int level) { return level >= 0 && level < kSecurityLevels; }

}  // namespace

uint16_t LevelTime(const TagStatus& status, int level) {
  return ValidLevel(level) ? GetU16(status.Data(TagStatus::LevelTime) + 2 * level) : 0;
}

uint16_t LevelRatio(const TagStatus& status, int level) {
  return ValidLevel(level) ? GetU16(status.Data(TagStatus::LevelRatio) + 2 * level) : 0;
}

void SetLevelTime(TagStatus& status, int level, uint16_t value) {
  if (ValidLevel(level)) PutU16(status.Data(TagStatus::LevelTime) + 2 * level, value);
}

void SetLevelRatio(TagStatus& status, int level, uint16_t value) {
  if (ValidLevel(level)) PutU16(status.Data(TagStatus::LevelRatio) + 2 * level, value);
}

}  // namespace bront
