// brontlim's number parser against a second, plainly written reading of the
// same rule: leading blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them, a value that fits in 32 signed
// bits. Where the rule says no, the value must be left untouched.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "limits/limit_number.h"

namespace bront {
namespace {

std::optional<int32_t> ReferenceParse(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  text.remove_prefix(i);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // from_chars takes no sign and no "0x": every character must be a digit.
  for (char c : text) {
    bool digit = (c >= '0' && c <= '9') ||
                 (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return std::nullopt;
  }
  // Leading zeros are many in a typed number and change nothing.
  size_t significant = text.find_first_not_of('0');
  text.remove_prefix(significant == std::string_view::npos ? text.size() : significant);
  if (text.empty()) return 0;
  if (text.size() > 12) return std::nullopt;  // far beyond 32 bits in either base
  int64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  FUZZ_CHECK(error == std::errc() && end == text.data() + text.size());
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr int32_t kUntouched = 0x5A5A5A5A;
  int32_t value = kUntouched;
  const bool parsed = ParseLimitNumber(text, &value);
  const std::optional<int32_t> expected = ReferenceParse(text);
  FUZZ_CHECK(parsed == expected.has_value());
  if (parsed) {
    FUZZ_CHECK(value == *expected);
  } else {
    FUZZ_CHECK(value == kUntouched);
  }
  return 0;
}
