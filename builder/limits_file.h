// LIMITS.CTL: the time and daily download limits of every security level,
// from STATUS.DAT and SLK.DAT.
#ifndef BRONT_BUILDER_LIMITS_FILE_H_
#define BRONT_BUILDER_LIMITS_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/slk_table.h"
#include "formats/tag_status.h"

namespace bront {

struct BuildRun;

// The limit of every level SLK.DAT does not give.
inline constexpr int16_t kSlkDefault = 500;

// SLK.DAT in the current directory, read without checks: a missing or
// unopenable file gives kSlkDefault for every level, a short one for the
// levels it does not hold.
SlkTable LoadSlkTable(uint8_t file_mode);

// The 256 lines of LIMITS.CTL, each ended by CR LF.
std::string LimitsText(const TagStatus& status, const SlkTable& limits);

// Creates LIMITS.CTL in the start directory (kept open in the run).
void CreateLimitsFile(BuildRun& run);
// Writes its lines and closes it.
void WriteLimitsFile(BuildRun& run);

}  // namespace bront

#endif  // BRONT_BUILDER_LIMITS_FILE_H_
