#include "formats/set_text.h"

#include <cmath>
#include <cstdio>

#include "formats/encodings.h"

namespace bront {

std::string NumText(double value) {
  if (!std::isfinite(value)) return "0";
  // Printed from the rounded real, so that values beyond any integer type
  // still show all their digits; adding 0.0 turns -0 into 0.
  const double rounded = RoundToWhole(value) + 0.0;
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

std::string SetText24(const OptionSet& options) {
  std::string text;
  for (int n = 0; n < 24; ++n) text += options.Has(n) ? static_cast<char>('A' + n) : '-';
  return text;
}

std::string LetterSetText(const FlagSet& letters) {
  std::string text = "@";
  for (char c = 'A'; c <= 'Z'; ++c) text += letters.Has(c) ? c : '-';
  return text;
}

}  // namespace bront
