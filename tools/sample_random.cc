/*
 * Advances a 64-bit state by a fixed step and returns a mixed copy of it; For chains three such
 * outputs so that seed, part and index each shape the new stream's start.
 */
#include "tools/sample_random.h"

namespace bront {

uint64_t SampleRandom::Next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

SampleRandom SampleRandom::For(uint64_t seed, uint64_t part, uint64_t index) {
  SampleRandom mixer(seed);
  uint64_t a = mixer.Next() ^ (part * 0xD1B54A32D192ED03ULL);
  SampleRandom second(a);
  uint64_t b = second.Next() ^ (index * 0x8CB92BA72F3D8DD7ULL);
  return SampleRandom(SampleRandom(b).Next());
}

}  // namespace bront
