// The download limit editor: a console dialogue that sets the daily download
// limit (kilobytes) of ranges of security levels in SLK.DAT.
#ifndef BRONT_LIMITS_LIMIT_EDITOR_H_
#define BRONT_LIMITS_LIMIT_EDITOR_H_

#include <cstdint>
#include <string_view>

#include "formats/slk_table.h"

namespace bront {

class Console;

// Every level's limit before SLK.DAT is read, and the limit of an answer that is no number.
inline constexpr int16_t kLimitEditorDefault = 850;
inline constexpr int32_t kLargestLimit = 32767;
// Exit code when no BRONT_DRIVE_x folder holds the current directory (DOS "path not found").
inline constexpr int kNoCurrentDriveExitCode = 3;

// One pass of the dialogue: the level range and the limit as typed.
struct LimitAnswer {
  int32_t lower = 0;
  int32_t upper = 0;
  int32_t limit = kLimitEditorDefault;
};

// The three answer texts as numbers: a level that is no number is 0, a limit
// that is no number is the default; the limit is then held to 0 .. 32767.
LimitAnswer TakeLimitAnswer(std::string_view lower, std::string_view upper, std::string_view limit);

// Sets levels lower .. upper to the limit when the range lies inside 0 .. 255
// and the limit is above 0; anything else changes nothing. True when the
// answer ends the dialogue (both levels 0), which never changes the table.
bool ApplyLimitAnswer(const LimitAnswer& answer, SlkTable& table);

// The whole program on `console`, with SLK.DAT in the current directory; the
// file is written only when the dialogue ends with 0/0. Returns the exit code:
// 0, the DOS error number of a failed file operation, or kNoCurrentDriveExitCode.
int RunLimitEditor(Console& console);

}  // namespace bront

#endif  // BRONT_LIMITS_LIMIT_EDITOR_H_
