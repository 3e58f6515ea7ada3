// The numbers the sysop types at the limit editor's prompts.
#ifndef BRONT_LIMITS_LIMIT_NUMBER_H_
#define BRONT_LIMITS_LIMIT_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace bront {

// A valid answer is optional leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, with nothing after them, whose value
// fits in a signed 32-bit number. False (value untouched) for anything else,
// the empty text included.
bool ParseLimitNumber(std::string_view text, int32_t* value);

}  // namespace bront

#endif  // BRONT_LIMITS_LIMIT_NUMBER_H_
