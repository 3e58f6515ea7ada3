// Reading a fuzz input front to back: fixed header bytes, then texts and
// records. Past the end every byte reads as zero, so any input is usable and
// a short one simply leaves the rest of a record blank.
#ifndef BRONT_FUZZ_FUZZ_INPUT_H_
#define BRONT_FUZZ_FUZZ_INPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bront {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Long() {
    uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
  }
  // Up to `count` bytes (fewer at the end of the input).
  std::string Text(size_t count) {
    count = std::min(count, size_ - at_);
    std::string text(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return text;
  }
  std::string Rest() { return Text(size_ - at_); }
  // A record from the next bytes; missing bytes stay zero.
  template <typename Record>
  Record TakeRecord() {
    Record record;
    std::string bytes = Text(Record::kSize);
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    return record;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A property the code promises did not hold: stop so that the fuzzer keeps the input.
[[noreturn]] inline void PropertyFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace bront

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::bront::PropertyFailed(__FILE__, __LINE__, #condition))

#endif  // BRONT_FUZZ_FUZZ_INPUT_H_
