// Small text routines shared by the programs. Texts are CP437 byte strings.
#ifndef BRONT_SERVICES_TEXT_H_
#define BRONT_SERVICES_TEXT_H_

#include <string>
#include <string_view>

namespace bront {

// The last character as a one-character text; "\0" (one NUL) for an empty text.
std::string LastChar(std::string_view text);
// Removes every blank (20h) and NUL (00h), wherever they stand.
std::string StripBlanks(std::string_view text);
// a..z to A..Z; other bytes unchanged.
std::string UpperCaseText(std::string_view text);
// StripBlanks, then upper case: two names are the same user's when their keys are equal.
std::string NameKey(std::string_view text);
// Removes every byte 3 together with the byte after it.
std::string StripColourCodes(std::string_view text);
// Appends "\" unless the text already ends in one (an empty text stays empty
// when `keep_empty`, else becomes "\").
std::string WithBackslash(std::string_view dir, bool keep_empty = false);
// Decimal text of a number.
std::string Decimal(long long value);
// Reads a signed decimal integer with leading blanks skipped, as the programs
// read their numeric parameters: an optional sign, digits and nothing after.
// False (and `value` unchanged) when the text is not such a number or does
// not fit.
bool ParseDecimal(std::string_view text, long long* value);

}  // namespace bront

#endif  // BRONT_SERVICES_TEXT_H_
