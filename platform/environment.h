// The environment answers. DESQview, Windows and OS/2 are never present on the
// host and SHARE is; BRONT_ENV (comma-separated desqview, windows, os2, share;
// empty = plain DOS) overrides all four.
#ifndef BRONT_PLATFORM_ENVIRONMENT_H_
#define BRONT_PLATFORM_ENVIRONMENT_H_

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

}  // namespace bront

#endif  // BRONT_PLATFORM_ENVIRONMENT_H_
