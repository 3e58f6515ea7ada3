// The sample board's own random numbers: SplitMix64, so that a seed gives the
// same board on every machine and with every standard library.
#ifndef BRONT_TOOLS_SAMPLE_RANDOM_H_
#define BRONT_TOOLS_SAMPLE_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace bront {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}
  // An independent stream for item `index` of part `part` of the board, so
  // that the size of one part never changes the contents of another.
  static SampleRandom For(uint64_t seed, uint64_t part, uint64_t index);

  uint64_t Next();
  // 0 .. bound - 1; 0 when bound is 0.
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  // low .. high, both included.
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<uint64_t>(high - low) + 1));
  }
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<size_t>(Below(items.size()))];
  }

 private:
  uint64_t state_;
};

}  // namespace bront

#endif  // BRONT_TOOLS_SAMPLE_RANDOM_H_
