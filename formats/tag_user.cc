/*
 * Picks one colour byte from a user record: set 1, code 9 is byte 19.
 */
#include "formats/tag_user.h"

namespace bront {

uint8_t ColourAttribute(const TagUser& user, int set, int code) {
  if (set < 0 || set > 1 || code < 0 || code >= kColourSetSize) return 0;
  return user.Data(TagUser::ColourSets)[set * kColourSetSize + code];
}

}  // namespace bront
