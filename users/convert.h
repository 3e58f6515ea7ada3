// Turning a TAG user record into the QuickBBS user record and alias.
#ifndef BRONT_USERS_CONVERT_H_
#define BRONT_USERS_CONVERT_H_

#include <array>
#include <cstdint>

#include "formats/encodings.h"
#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

// The automatic flag: a letter given to callers who meet the level or the
// post ratio of their level. The ratio table is a copy, so the rule does not
// depend on the status record staying alive.
struct AutoFlagRule {
  char letter = '@';  // '@' = no automatic flag
  uint8_t min_level = 0;
  std::array<uint16_t, kSecurityLevels> ratio{};  // by security level (LevelRatio)
  // AutoFlagLetter, AutoFlagMinLevel and LevelRatio of the status record.
  static AutoFlagRule FromStatus(const TagStatus& status);
};

enum class ConversionVariant {
  kCaller,          // the caller's own record in brontel
  kFullRebuild,     // brontel's whole-file rebuild
  kCompareRebuild,  // brontcfg's compare-and-rebuild
};

// QuickBBS flag bit of a TAG access letter: 1 for 'A' .. 26 for 'Z'; 0 (the
// bit that is always set) for any other character.
int FlagBit(char letter);
// The level as a word; flag bit 0, plus the bit of every letter A..Z in `flags`.
QbbsAccess AccessFromFlags(uint8_t level, const FlagSet& flags);
// The same for one letter; a character outside A..Z sets only bit 0.
QbbsAccess AccessFromLetter(uint8_t level, char letter);

// True when `user` qualifies for the rule's letter: level at least the
// minimum, calls * 10 <= ratio[level] * posts (each counted as at least 1),
// or option 1. False when the rule's letter is '@'.
bool QualifiesForAutoFlag(const TagUser& user, const AutoFlagRule& rule);

struct ConvertedUser {
  QbbsUser user;     // built from zeros; TodayK is 0 (the callers may replace it)
  AliasEntry alias;  // the Handle, cut to 35 characters
};

// `tag` may gain the automatic flag letter (in memory only) in the variants
// that use it; nothing else in it changes. `connect_rate` matters only to the
// caller variant (0 or less: a local call, screen length 23).
ConvertedUser ConvertUser(TagUser& tag, ConversionVariant variant, const AutoFlagRule& rule,
                          int32_t connect_rate = 0);

}  // namespace bront

#endif  // BRONT_USERS_CONVERT_H_
