// Checks shared by the record tests: a field table checked against offsets
// typed in from the record layouts, and hand-made record bytes.
#ifndef BRONT_FORMATS_RECORD_TEST_UTIL_H_
#define BRONT_FORMATS_RECORD_TEST_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/record.h"

namespace bront {

// Where a field lies, by name, for the overlap check.
struct FieldSpan {
  const char* name;
  size_t begin;
  size_t end;
};

template <typename Field>
FieldSpan SpanOf(const char* name, Field field) {
  return {name, field.offset, EndOf(field)};
}

// No two fields of a table share a byte and none runs past the record.
inline void ExpectDisjoint(std::vector<FieldSpan> spans, size_t record_size) {
  std::sort(spans.begin(), spans.end(), [](const FieldSpan& a, const FieldSpan& b) { return a.begin < b.begin; });
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_LE(spans[i].end, record_size) << spans[i].name;
    if (i + 1 < spans.size()) {
      EXPECT_LE(spans[i].end, spans[i + 1].begin) << spans[i].name << " overlaps " << spans[i + 1].name;
    }
  }
}

// A record whose every byte is a recognisable non-zero filler, standing for
// the opaque data a board keeps around the fields.
template <typename R>
R FilledRecord() {
  R record;
  for (size_t i = 0; i < R::kSize; ++i) record.bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  return record;
}

template <typename R>
void PutBytes(R& record, size_t offset, std::initializer_list<uint8_t> values) {
  ASSERT_LE(offset + values.size(), R::kSize);
  std::copy(values.begin(), values.end(), record.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

template <typename R>
void PutCounted(R& record, size_t offset, uint8_t length_byte, const std::string& text) {
  ASSERT_LE(offset + 1 + text.size(), R::kSize);
  record.bytes[offset] = length_byte;
  std::copy(text.begin(), text.end(), record.bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// The offsets at which two records differ.
template <typename R>
std::vector<size_t> DifferingOffsets(const R& a, const R& b) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < R::kSize; ++i) {
    if (a.bytes[i] != b.bytes[i]) offsets.push_back(i);
  }
  return offsets;
}

// A word field reads the two bytes at `offset`, low byte first.
template <typename R, typename Field>
void ExpectWordAt(const char* name, Field field, size_t offset) {
  R record;
  record.bytes[offset] = 0x34;
  record.bytes[offset + 1] = 0x92;
  EXPECT_EQ(static_cast<uint16_t>(record.Get(field)), 0x9234) << name;
}

template <typename R, typename Field>
void ExpectByteAt(const char* name, Field field, size_t offset) {
  R record;
  record.bytes[offset] = 0xA5;
  EXPECT_EQ(static_cast<uint8_t>(record.Get(field)), 0xA5) << name;
}

// A string field starts at `offset` and holds `capacity` characters, no more.
template <typename R>
void ExpectStringAt(const char* name, StringField field, size_t offset, size_t capacity) {
  R record;
  record.bytes[offset] = 255;
  for (size_t i = 1; i <= capacity; ++i) record.bytes[offset + i] = 'a';
  if (offset + capacity + 1 < R::kSize) record.bytes[offset + capacity + 1] = 'b';
  EXPECT_EQ(record.Get(field), std::string(std::min<size_t>(capacity, 255), 'a')) << name;
}

}  // namespace bront

#endif  // BRONT_FORMATS_RECORD_TEST_UTIL_H_
