// The fixed texts brontel sends to the caller or shows on the local screen,
// in their colour and plain forms. Each piece is one SendText call.
#ifndef BRONT_DOORPREP_DOOR_TEXTS_H_
#define BRONT_DOORPREP_DOOR_TEXTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace bront {

// The maker's network address and telephone number on the banner.
inline constexpr std::string_view kMakerAddress = "1:229/412";
inline constexpr std::string_view kMakerPhone = "1-613-555-0142";

// The banner sent to the caller at start.
std::vector<std::string> BannerTexts(bool graphics);
// The refusal sent when SilverXpress is installed beside the door.
std::vector<std::string> SilverXpressTexts(bool graphics);
// The local line shown when SHARE is present.
std::string ShareDetectedText(bool graphics);

}  // namespace bront

#endif  // BRONT_DOORPREP_DOOR_TEXTS_H_
