// The environment answers. DESQview, Windows and OS/2 are never present on the
// host and SHARE is; BRONT_ENV (comma-separated desqview, windows, os2, share;
// empty = plain DOS) overrides all four.
#ifndef BRONT_PLATFORM_ENVIRONMENT_H_
#define BRONT_PLATFORM_ENVIRONMENT_H_

#include <string>
#include <string_view>
#include <vector>

namespace bront {

bool IsDesqviewPresent();
bool IsWindowsEnhanced();
bool IsOs2Present();
bool IsSharePresent();

// Critical regions: nothing to do on the host, kept so that the callers'
// begin/end pairs stand where the board's multitasker would need them.
void DvBeginCritical();
void DvEndCritical();
void WinBeginCritical();
void WinEndCritical();

// The words of a BRONT_ENV list that name none of the four answers (blanks
// inside a word ignored, empty words skipped), in their order.
std::vector<std::string> UnknownEnvironmentWords(std::string_view list);

// Writes `line` and a line feed on standard error, the first time only that
// a warning of this `key` is given in the run: a setting that means nothing
// is told once, however often it is read. The local screen stays as it is.
void WarnOnce(std::string_view key, std::string_view line);

}  // namespace bront

#endif  // BRONT_PLATFORM_ENVIRONMENT_H_
