// Macro codes in coded texts: user codes (byte 21), system codes (byte 19)
// and column codes (byte 20), replaced by their values before a text is shown.
#ifndef BRONT_DISPLAY_MACROS_H_
#define BRONT_DISPLAY_MACROS_H_

#include <string>
#include <string_view>

#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

class Clock;

inline constexpr char kUserCode = 21;    // Ctrl-U
inline constexpr char kSystemCode = 19;  // Ctrl-S
inline constexpr char kColumnCode = 20;  // Ctrl-T
inline constexpr size_t kCodedTextLimit = 255;

// Every user and system code replaced by its value (first pass), then every
// column code by the blanks that bring the next character to its column
// (second pass). The date and time are read from `clock` once per call.
// The result is cut at 255 characters.
std::string ExpandMacros(std::string_view text, const TagUser& user, const TagStatus& status, const Clock& clock);

// Name capitalisation: the first letter of each word (after '.', blank, '/'
// or '\') upper case, the other capitals lower case; the first character is
// never changed.
std::string NameCase(std::string_view text);

}  // namespace bront

#endif  // BRONT_DISPLAY_MACROS_H_
