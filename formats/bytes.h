// Little-endian integer access to raw bytes.
#ifndef BRONT_FORMATS_BYTES_H_
#define BRONT_FORMATS_BYTES_H_

#include <cstdint>

namespace bront {

// The bytes widen to int before the shift, so nothing is lost: 0x67, 0xBC gives 0xBC67.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more shifted by 24
  // would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, static_cast<uint16_t>(v));
  PutU16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace bront

#endif  // BRONT_FORMATS_BYTES_H_
