// Hand-made TagUser and TagStatus bytes for the display tests, written at the
// offsets of the record tables (not through the record accessors).
#ifndef BRONT_DISPLAY_TESTING_RECORDS_H_
#define BRONT_DISPLAY_TESTING_RECORDS_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront::fixtures {

template <typename Record>
void PutString(Record& r, size_t offset, std::string_view text) {
  r.bytes[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(r.bytes.data() + offset + 1, text.data(), text.size());
}

template <typename Record>
void PutWord(Record& r, size_t offset, uint16_t value) {
  r.bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  r.bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

template <typename Record>
void PutBytes(Record& r, size_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) r.bytes[offset++] = b;
}

// Real48 encodings.
inline constexpr std::array<uint8_t, 6> kReal1 = {0x81, 0, 0, 0, 0, 0x00};
inline constexpr std::array<uint8_t, 6> kReal2 = {0x82, 0, 0, 0, 0, 0x00};
inline constexpr std::array<uint8_t, 6> kReal2Point5 = {0x82, 0, 0, 0, 0, 0x20};
inline constexpr std::array<uint8_t, 6> kRealMinus2Point5 = {0x82, 0, 0, 0, 0, 0xA0};

template <typename Record>
void PutReal(Record& r, size_t offset, const std::array<uint8_t, 6>& real) {
  std::memcpy(r.bytes.data() + offset, real.data(), real.size());
}

// TagDate words: (year - 1900) << 9 | month << 5 | day.
constexpr uint16_t TagDateWord(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1900) << 9) | (month << 5) | day);
}

}  // namespace bront::fixtures

#endif  // BRONT_DISPLAY_TESTING_RECORDS_H_
