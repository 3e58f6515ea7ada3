/*
 * Small helpers that read a view and return a new string, plus a parser that answers through a
 * pointer. They work byte by byte on fixed ASCII ranges, so the locale plays no part. Nothing is
 * kept between calls, and NameKey is simply two of the others chained.
 */
#include "services/text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace bront {

std::string LastChar(std::string_view text) {
  if (text.empty()) return std::string(1, '\0');
  return std::string(1, text.back());
}

std::string StripBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\0') out += c;
  }
  return out;
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string NameKey(std::string_view text) { return UpperCaseText(StripBlanks(text)); }

std::string StripColourCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x03') {
      ++i;  // the colour digit goes with its code byte
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string WithBackslash(std::string_view dir, bool keep_empty) {
  if (dir.empty() && keep_empty) return {};
  std::string out(dir);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

std::string Decimal(long long value) { return std::to_string(value); }

bool ParseDecimal(std::string_view text, long long* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate as a negative number so that the most negative value fits too.
  constexpr long long kMin = std::numeric_limits<long long>::min();
  long long result = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Tested before the multiplication, since signed overflow is undefined. After the prefix
    // 922337203685477580, digit 8 gives the bound -922337203685477580 and passes, while digit 9
    // gives -922337203685477579, as division truncates towards zero, and is refused.
    if (result < (kMin + digit) / 10) return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only with a
    // minus.
    if (result == kMin) return false;
    result = -result;
  }
  *value = result;
  return true;
}

}  // namespace bront
