// Texts of rounded numbers and of TAG's option and letter sets, for macro codes.
#ifndef BRONT_FORMATS_SET_TEXT_H_
#define BRONT_FORMATS_SET_TEXT_H_

#include <string>

#include "formats/encodings.h"

namespace bront {

// Decimal text of `value` rounded half away from zero: "3", "-3", "0".
// A value that is not a number gives "0".
std::string NumText(double value);
// 24 characters: for option n = 0..23, the letter 'A' + n when set, else '-'.
std::string SetText24(const OptionSet& options);
// 27 characters: "@", then for 'A'..'Z' the letter when set, else '-'.
std::string LetterSetText(const FlagSet& letters);

}  // namespace bront

#endif  // BRONT_FORMATS_SET_TEXT_H_
