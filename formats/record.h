// A record is its bytes: a fixed-size array with typed accessors at fixed
// offsets. Each record type lists its fields once, as constexpr descriptors
// (see tag_user.h for an example); bytes that no descriptor names are never
// touched, so a record read and written back keeps them exactly.
#ifndef BRONT_FORMATS_RECORD_H_
#define BRONT_FORMATS_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/bytes.h"
#include "formats/encodings.h"

namespace bront {

// Field descriptors. The offset is the byte offset inside the record.
struct ByteField { size_t offset; };           // unsigned 8-bit
struct CharField { size_t offset; };           // one character
struct WordField { size_t offset; };           // unsigned 16-bit
struct IntField { size_t offset; };            // signed 16-bit
struct LongField { size_t offset; };           // signed 32-bit
struct RealField { size_t offset; };           // Real48, 6 bytes
struct StringField { size_t offset; size_t capacity; };  // CountedString: capacity + 1 bytes
struct FlagSetField { size_t offset; };        // FlagSet, 4 bytes
struct OptionSetField { size_t offset; };      // OptionSet, 3 bytes
struct AddressField { size_t offset; };        // NetAddress as 4 consecutive signed words
struct AccessField { size_t offset; };         // QbbsAccess, 6 bytes
struct QbbsFlagsField { size_t offset; };      // QbbsFlags, 4 bytes
struct BlockField { size_t offset; size_t size; };  // raw bytes

// The first byte after a field, for compile-time checks that a table stays inside its record.
constexpr size_t EndOf(ByteField f) { return f.offset + 1; }
constexpr size_t EndOf(CharField f) { return f.offset + 1; }
constexpr size_t EndOf(WordField f) { return f.offset + 2; }
constexpr size_t EndOf(IntField f) { return f.offset + 2; }
constexpr size_t EndOf(LongField f) { return f.offset + 4; }
constexpr size_t EndOf(RealField f) { return f.offset + 6; }
constexpr size_t EndOf(StringField f) { return f.offset + f.capacity + 1; }
constexpr size_t EndOf(FlagSetField f) { return f.offset + 4; }
constexpr size_t EndOf(OptionSetField f) { return f.offset + 3; }
constexpr size_t EndOf(AddressField f) { return f.offset + 8; }
constexpr size_t EndOf(AccessField f) { return f.offset + 6; }
constexpr size_t EndOf(QbbsFlagsField f) { return f.offset + 4; }
constexpr size_t EndOf(BlockField f) { return f.offset + f.size; }

template <size_t N>
class FixedRecord {
 public:
  static constexpr size_t kSize = N;

  std::array<uint8_t, N> bytes{};

  uint8_t Get(ByteField f) const { return At(f.offset, 1)[0]; }
  void Set(ByteField f, uint8_t v) { At(f.offset, 1)[0] = v; }

  char Get(CharField f) const { return static_cast<char>(At(f.offset, 1)[0]); }
  void Set(CharField f, char v) { At(f.offset, 1)[0] = static_cast<uint8_t>(v); }

  uint16_t Get(WordField f) const { return GetU16(At(f.offset, 2)); }
  void Set(WordField f, uint16_t v) { PutU16(At(f.offset, 2), v); }

  int16_t Get(IntField f) const { return static_cast<int16_t>(GetU16(At(f.offset, 2))); }
  void Set(IntField f, int16_t v) { PutU16(At(f.offset, 2), static_cast<uint16_t>(v)); }

  int32_t Get(LongField f) const { return static_cast<int32_t>(GetU32(At(f.offset, 4))); }
  void Set(LongField f, int32_t v) { PutU32(At(f.offset, 4), static_cast<uint32_t>(v)); }

  double Get(RealField f) const { return Real48::Decode(At(f.offset, 6)); }
  void Set(RealField f, double v) { Real48::Encode(v, At(f.offset, 6)); }

  // The text of a counted string: at most `capacity` bytes, whatever the length byte says.
  std::string Get(StringField f) const { return CountedString::Read(At(f.offset, f.capacity + 1), f.capacity); }
  // The same text without a copy, for long passes; valid while the record is.
  std::string_view View(StringField f) const { return CountedString::View(At(f.offset, f.capacity + 1), f.capacity); }
  // Stores the first `capacity` bytes of `text`; the rest of the field is left as it was.
  void Set(StringField f, std::string_view text) {
    CountedString::Write(text, At(f.offset, f.capacity + 1), f.capacity);
  }

  FlagSet Get(FlagSetField f) const { return FlagSet::FromBytes(At(f.offset, 4)); }
  void Set(FlagSetField f, const FlagSet& v) { v.ToBytes(At(f.offset, 4)); }

  OptionSet Get(OptionSetField f) const { return OptionSet::FromBytes(At(f.offset, 3)); }
  void Set(OptionSetField f, const OptionSet& v) { v.ToBytes(At(f.offset, 3)); }

  NetAddress Get(AddressField f) const { return NetAddress::FromBytes(At(f.offset, 8)); }
  void Set(AddressField f, const NetAddress& v) { v.ToBytes(At(f.offset, 8)); }

  QbbsAccess Get(AccessField f) const { return QbbsAccess::FromBytes(At(f.offset, 6)); }
  void Set(AccessField f, const QbbsAccess& v) { v.ToBytes(At(f.offset, 6)); }

  QbbsFlags Get(QbbsFlagsField f) const {
    QbbsFlags flags;
    const uint8_t* p = At(f.offset, 4);
    for (int i = 0; i < 4; ++i) flags.bytes[i] = p[i];
    return flags;
  }
  void Set(QbbsFlagsField f, const QbbsFlags& v) {
    uint8_t* p = At(f.offset, 4);
    for (int i = 0; i < 4; ++i) p[i] = v.bytes[i];
  }

  const uint8_t* Data(BlockField f) const { return At(f.offset, f.size); }
  uint8_t* Data(BlockField f) { return At(f.offset, f.size); }

  bool operator==(const FixedRecord&) const = default;

 private:
  // Every field lies inside the record; descriptors are compile-time tables,
  // so a field running past the end is a programming error caught here.
  const uint8_t* At(size_t offset, size_t width) const { return bytes.data() + Checked(offset, width); }
  uint8_t* At(size_t offset, size_t width) { return bytes.data() + Checked(offset, width); }
  static size_t Checked(size_t offset, size_t width) {
    if (offset > N || width > N - offset) __builtin_trap();
    return offset;
  }
};

}  // namespace bront

#endif  // BRONT_FORMATS_RECORD_H_
