#include "formats/encodings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/bytes.h"

namespace bront {

std::string CountedString::Read(const uint8_t* field, size_t capacity) {
  return std::string(View(field, capacity));
}

namespace {

constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr uint64_t kHiddenBit = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kHiddenBit - 1;

void PutReal48(uint8_t* six, int exponent, uint64_t fraction, bool negative) {
  six[0] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) six[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  if (negative) six[5] |= 0x80;
}

}  // namespace

void Real48::Encode(double value, uint8_t* six) {
  std::memset(six, 0, 6);
  if (std::isnan(value) || value == 0.0) return;
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    PutReal48(six, 255, kFractionMask, negative);
    return;
  }
  // A subnormal double is far below the smallest Real48: stored as zero.
  if (std::fabs(value) < std::numeric_limits<double>::min()) return;
  // All 53 bits of the double as an integer, then rounded to 40 (hidden bit
  // included) with ties to even.
  const DoubleParts parts = SplitNormal(value);
  const uint64_t bits53 = parts.significand;
  const int binary_exponent = parts.power + 53;  // value = bits53 / 2^53 * 2^binary_exponent
  constexpr int kDropped = 53 - (kFractionBits + 1);
  constexpr uint64_t kHalf = uint64_t{1} << (kDropped - 1);
  uint64_t rounded = bits53 >> kDropped;
  const uint64_t rest = bits53 & ((uint64_t{1} << kDropped) - 1);
  if (rest > kHalf || (rest == kHalf && (rounded & 1))) ++rounded;
  // value = rounded * 2^(binary_exponent - 40) = 1.f * 2^(binary_exponent - 1).
  int exponent = binary_exponent - 1 + kExponentBias;
  if (rounded == (kHiddenBit << 1)) {
    rounded = kHiddenBit;
    ++exponent;
  }
  if (exponent < 1) return;  // too small: stored as zero
  if (exponent > 255) {
    PutReal48(six, 255, kFractionMask, negative);
    return;
  }
  PutReal48(six, exponent, rounded & kFractionMask, negative);
}

DoubleParts SplitNormal(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  constexpr uint64_t kStoredMask = (uint64_t{1} << 52) - 1;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  return {(bits & kStoredMask) | (uint64_t{1} << 52), biased - 1023 - 52};
}

double RoundToWhole(double value) {
  // Below 2^52 the whole part is exact as an integer and the part after the
  // point exact as a double; from 2^52 up every double is whole.
  constexpr double kFractionsExact = 4503599627370496.0;
  if (!(std::fabs(value) < kFractionsExact)) return value;  // whole, infinite or NaN
  const double whole = static_cast<double>(static_cast<int64_t>(value));  // toward zero
  const double fraction = value - whole;
  if (fraction >= 0.5) return whole + 1.0;
  if (fraction <= -0.5) return whole - 1.0;
  return std::copysign(whole, value);  // -0.25 rounds to -0, as std::round has it
}

int64_t RoundHalfAway(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = RoundToWhole(value);
  // 2^63 is exact as a double; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (rounded >= kLimit) return std::numeric_limits<int64_t>::max();
  if (rounded < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

uint16_t TagDate::ToWord() const {
  // Each part is held to what its bits can carry rather than spilling into the next.
  const int d = std::clamp(day, 0, 31);
  const int m = std::clamp(month, 0, 15);
  const int y = std::clamp(year - 1900, 0, 127);
  return static_cast<uint16_t>(d | (m << 5) | (y << 9));
}

uint16_t DosTime::ToWord() const {
  const int s = std::clamp(second / 2, 0, 31);
  const int m = std::clamp(minute, 0, 63);
  const int h = std::clamp(hour, 0, 31);
  return static_cast<uint16_t>(s | (m << 5) | (h << 11));
}

void OptionSet::ToBytes(uint8_t* three) const { std::memcpy(three, bytes_, 3); }

void OptionSet::Add(int option) {
  if (option < 0 || option > 23) return;
  bytes_[option / 8] = static_cast<uint8_t>(bytes_[option / 8] | (1 << (option % 8)));
}

NetAddress NetAddress::FromBytes(const uint8_t* eight) {
  NetAddress address;
  address.zone = static_cast<int16_t>(GetU16(eight));
  address.net = static_cast<int16_t>(GetU16(eight + 2));
  address.node = static_cast<int16_t>(GetU16(eight + 4));
  address.point = static_cast<int16_t>(GetU16(eight + 6));
  return address;
}

void NetAddress::ToBytes(uint8_t* eight) const {
  PutU16(eight, static_cast<uint16_t>(zone));
  PutU16(eight + 2, static_cast<uint16_t>(net));
  PutU16(eight + 4, static_cast<uint16_t>(node));
  PutU16(eight + 6, static_cast<uint16_t>(point));
}

bool QbbsFlags::Has(int bit) const {
  if (bit < 0 || bit > 31) return false;
  return (bytes[bit / 8] >> (bit % 8)) & 1;
}

void QbbsFlags::Add(int bit) {
  if (bit < 0 || bit > 31) return;
  bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | (1 << (bit % 8)));
}

QbbsAccess QbbsAccess::FromBytes(const uint8_t* six) {
  QbbsAccess access;
  access.level = GetU16(six);
  std::memcpy(access.flags.bytes, six + 2, 4);
  return access;
}

void QbbsAccess::ToBytes(uint8_t* six) const {
  PutU16(six, level);
  std::memcpy(six + 2, flags.bytes, 4);
}

}  // namespace bront
