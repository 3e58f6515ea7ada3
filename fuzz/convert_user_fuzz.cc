// ConvertUser on a TagUser and a TagStatus made of fuzz bytes, in all three
// variants. Beyond not crashing, the conversion keeps its promises: the TAG
// record changes at most by gaining the automatic flag letter, the alias is
// the handle, and the capped variants never give more than 32000 credits.
//
// Input: the connect rate (4 bytes, little-endian), the TagUser bytes, the
// TagStatus bytes (the automatic flag rule comes from them).
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "fuzz/fuzz_input.h"
#include "users/convert.h"

namespace bront {
namespace {

constexpr uint16_t kCreditCap = 32000;

// Every byte outside the access flags as it was.
bool SameOutsideAccessFlags(const TagUser& a, const TagUser& b) {
  const size_t flags_at = TagUser::AccessFlags.offset;
  for (size_t i = 0; i < TagUser::kSize; ++i) {
    if (i >= flags_at && i < flags_at + 4) continue;
    if (a.bytes[i] != b.bytes[i]) return false;
  }
  return true;
}

void CheckVariant(const TagUser& original, ConversionVariant variant, const AutoFlagRule& rule,
                  int32_t connect_rate) {
  TagUser tag = original;
  const ConvertedUser out = ConvertUser(tag, variant, rule, connect_rate);
  const QbbsUser& q = out.user;

  FUZZ_CHECK(SameOutsideAccessFlags(tag, original));
  const FlagSet before = original.Get(TagUser::AccessFlags);
  const FlagSet after = tag.Get(TagUser::AccessFlags);
  if (variant == ConversionVariant::kFullRebuild) {
    FUZZ_CHECK(after == before);
  } else {
    FlagSet with_letter = before;
    with_letter.Add(rule.letter);
    FUZZ_CHECK(after == before || after == with_letter);
    FUZZ_CHECK((after == with_letter) == (QualifiesForAutoFlag(original, rule) || with_letter == before));
    FUZZ_CHECK(q.Get(QbbsUser::Credit) <= kCreditCap);
  }
  FUZZ_CHECK(out.alias.Get(AliasEntry::Name) == original.Get(TagUser::Handle).substr(0, 35));
  FUZZ_CHECK(q.Get(QbbsUser::Name) == original.Get(TagUser::RealName).substr(0, 35));
  FUZZ_CHECK(q.Get(QbbsUser::SecurityLevel) == original.Get(TagUser::SecLevel));
  FUZZ_CHECK(q.Get(QbbsUser::TodayK) == 0);
  FUZZ_CHECK(q.Get(QbbsUser::Flags).Has(0));
  FUZZ_CHECK(q.Get(QbbsUser::LastTime).size() <= 5);
  FUZZ_CHECK(q.Get(QbbsUser::LastDate).size() <= 8);
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  FuzzInput input(data, size);
  const int32_t connect_rate = static_cast<int32_t>(input.Long());
  const TagUser user = input.TakeRecord<TagUser>();
  const TagStatus status = input.TakeRecord<TagStatus>();
  const AutoFlagRule rule = AutoFlagRule::FromStatus(status);

  for (ConversionVariant variant :
       {ConversionVariant::kCaller, ConversionVariant::kFullRebuild, ConversionVariant::kCompareRebuild}) {
    CheckVariant(user, variant, rule, connect_rate);
  }
  return 0;
}
