// The value encodings shared by TAG's and QuickBBS's records.
#ifndef BRONT_FORMATS_ENCODINGS_H_
#define BRONT_FORMATS_ENCODINGS_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bront {

// One length byte, then `capacity` character bytes.
struct CountedString {
  // A length byte larger than the field reads as the whole field and no more.
  static std::string Read(const uint8_t* field, size_t capacity);
  // The same text without a copy, valid while the field's bytes are.
  static std::string_view View(const uint8_t* field, size_t capacity);
  // Writes min(text.size(), capacity) bytes and that length; bytes after the text are left alone.
  static void Write(std::string_view text, uint8_t* field, size_t capacity);
};

// View and Write run for every text field of every record of the long
// passes: they are defined here, so that the compiler puts them in line.
inline std::string_view CountedString::View(const uint8_t* field, size_t capacity) {
  const size_t length = std::min<size_t>(field[0], capacity);
  return std::string_view(reinterpret_cast<const char*>(field + 1), length);
}

inline void CountedString::Write(std::string_view text, uint8_t* field, size_t capacity) {
  // The length byte cannot say more than 255, whatever room the field has.
  const size_t length = std::min({text.size(), capacity, size_t{255}});
  field[0] = static_cast<uint8_t>(length);
  // A copy loop, not memcpy: for lengths known to be at most 255 GCC puts
  // in a "rep movs", whose start-up costs more than these short texts.
  std::copy_n(text.data(), length, field + 1);
}

// Turbo Pascal's 6-byte real: exponent byte biased by 129 (0 = zero), 39-bit
// fraction least significant byte first, sign in bit 7 of byte 5.
struct Real48 {
  static double Decode(const uint8_t* six);
  // Rounds the fraction to 39 bits, ties to even; a value too small for
  // exponent 1 is stored as six zero bytes. Values beyond the largest
  // exponent are stored as the largest magnitude of their sign.
  static void Encode(double value, uint8_t* six);
};

// Rounds half away from zero, as the system does wherever a real becomes an integer.
int64_t RoundHalfAway(double value);

// A normal double's magnitude as a whole number and a power of two:
// |value| = significand * 2^power, the significand 53 bits long (its top bit
// the hidden one). Read from the bits, as frexp would give it.
struct DoubleParts {
  uint64_t significand;
  int power;
};
DoubleParts SplitNormal(double value);

// The same as a real, of any size (std::round without the maths library,
// which the programs then need not load at every start).
double RoundToWhole(double value);

// Packed date: bits 0-4 day, 5-8 month, 9-15 years since 1900.
struct TagDate {
  int year = 1900;  // full year
  int month = 0;
  int day = 0;
  static TagDate FromWord(uint16_t word);
  uint16_t ToWord() const;
};

// Packed time: bits 0-4 seconds / 2, 5-10 minute, 11-15 hour.
struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  static DosTime FromWord(uint16_t word);
  uint16_t ToWord() const;
};

// TAG's access letters: character c is bit (c mod 8) of byte (c div 8 - 8).
class FlagSet {
 public:
  static FlagSet FromBytes(const uint8_t* four);
  void ToBytes(uint8_t* four) const;
  // Only characters 65..95 ('A'..'_') can be members; '@' (64, bit 0 of
  // byte 0) and every other character are never present, and adding one
  // changes nothing.
  bool Has(char c) const;
  void Add(char c);
  bool operator==(const FlagSet&) const = default;

 private:
  uint8_t bytes_[4] = {};
};

// TAG's option numbers 0..23: number e is bit (e mod 8) of byte (e div 8).
class OptionSet {
 public:
  static OptionSet FromBytes(const uint8_t* three);
  void ToBytes(uint8_t* three) const;
  bool Has(int option) const;
  void Add(int option);
  bool operator==(const OptionSet&) const = default;

 private:
  uint8_t bytes_[3] = {};
};

struct NetAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
  static NetAddress FromBytes(const uint8_t* eight);
  void ToBytes(uint8_t* eight) const;
  bool operator==(const NetAddress&) const = default;
};

// QuickBBS's 32 flag bits: bit n is bit (n mod 8) of byte (n div 8).
struct QbbsFlags {
  uint8_t bytes[4] = {};
  bool Has(int bit) const;
  void Add(int bit);
  bool operator==(const QbbsFlags&) const = default;
};

// A QuickBBS access entry: a security level word, then the four flag bytes.
struct QbbsAccess {
  uint16_t level = 0;
  QbbsFlags flags;
  static QbbsAccess FromBytes(const uint8_t* six);
  void ToBytes(uint8_t* six) const;
  bool operator==(const QbbsAccess&) const = default;
};

// The decoders below run for every record of the long passes (a users
// rebuild reads each of them for every user): they are defined here, so
// that the compiler puts them in line.

inline double Real48::Decode(const uint8_t* six) {
  if (six[0] == 0) return 0.0;
  constexpr int kExponentBias = 129;
  constexpr int kFractionBits = 39;
  uint64_t fraction = 0;
  for (int i = 0; i < 5; ++i) fraction |= static_cast<uint64_t>(six[1 + i]) << (8 * i);
  fraction &= (uint64_t{1} << kFractionBits) - 1;
  // Every such value is a normal double: its bits are put together directly
  // (exponent rebiased, the 39 fraction bits at the top of the 52).
  const uint64_t bits = (uint64_t{(six[5] & 0x80) != 0} << 63) |
                        (static_cast<uint64_t>(six[0] - kExponentBias + 1023) << 52) | (fraction << (52 - kFractionBits));
  return std::bit_cast<double>(bits);
}

inline TagDate TagDate::FromWord(uint16_t word) {
  TagDate date;
  date.day = word & 0x1F;
  date.month = (word >> 5) & 0x0F;
  date.year = 1900 + (word >> 9);
  return date;
}

inline DosTime DosTime::FromWord(uint16_t word) {
  DosTime time;
  time.second = (word & 0x1F) * 2;
  time.minute = (word >> 5) & 0x3F;
  time.hour = word >> 11;
  return time;
}

inline FlagSet FlagSet::FromBytes(const uint8_t* four) {
  FlagSet set;
  std::memcpy(set.bytes_, four, 4);
  return set;
}

inline void FlagSet::ToBytes(uint8_t* four) const { std::memcpy(four, bytes_, 4); }

// Characters 65..95 are the members a FlagSet can hold; '@' stands for
// "no letter" wherever TAG stores one, so it never becomes a member.
inline bool FlagSet::Has(char c) const {
  const int code = static_cast<unsigned char>(c);
  return code >= 65 && code <= 95 && ((bytes_[code / 8 - 8] >> (code % 8)) & 1) != 0;
}

inline void FlagSet::Add(char c) {
  const int code = static_cast<unsigned char>(c);
  if (code >= 65 && code <= 95) bytes_[code / 8 - 8] = static_cast<uint8_t>(bytes_[code / 8 - 8] | (1 << (code % 8)));
}

inline OptionSet OptionSet::FromBytes(const uint8_t* three) {
  OptionSet set;
  std::memcpy(set.bytes_, three, 3);
  return set;
}

inline bool OptionSet::Has(int option) const {
  if (option < 0 || option > 23) return false;
  return (bytes_[option / 8] >> (option % 8)) & 1;
}

}  // namespace bront

#endif  // BRONT_FORMATS_ENCODINGS_H_
