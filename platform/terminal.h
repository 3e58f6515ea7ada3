// The process's standard streams and terminal, and the signals that end the
// process: Ctrl-C (SIGINT), SIGTERM and SIGHUP ask for a stop that the
// program carries out at its next console call; fatal signals (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) end it at once with a report.
#ifndef BRONT_PLATFORM_TERMINAL_H_
#define BRONT_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct termios;

namespace bront {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
// Writes every byte to standard output; a closed pipe or other error is ignored.
void WriteStandardOutput(std::string_view bytes);
// False when NO_COLOR is set (to anything) or TERM is "dumb".
bool TerminalColoursWanted();
// True when TERM is "dumb": such a terminal gets no escape sequence at all.
bool TerminalIsDumb();
void SleepMilliseconds(int milliseconds);

// Waits until `fd` (or `other_fd`, when not -1) can be read, or `timeout_ms`
// passed (-1: no limit), or a signal arrived. True when one can be read.
bool WaitReadable(int fd, int other_fd, int timeout_ms);

// A new pseudo-terminal: the master side open (read/write, close-on-exec) and
// the path of its slave side, which stands in for a serial line in tests.
struct PseudoTerminal {
  int master = -1;
  std::string slave_path;
};
bool OpenPseudoTerminal(PseudoTerminal* pty);

// --- Ending signals ---

inline constexpr int kCtrlBreakCode = 211;
inline constexpr int kDivisionByZeroCode = 200;
inline constexpr int kGeneralProtectionCode = 216;
inline constexpr int kUnhandledExceptionCode = 217;

// Writes into `buffer` (at most `size` bytes) the report for an end with
// `exit_code` at `address` (the address is 0 when there is none); returns the
// length. Called from a signal handler: it must be async-signal-safe.
using AbruptEndReport = size_t (*)(char* buffer, size_t size, int exit_code, uintptr_t address,
                                   bool on_terminal);

// Installs the handlers. A stop asked for by SIGINT, SIGTERM or SIGHUP is
// taken with TakeStopRequest(); when the program does not take it within
// three seconds, or the signal comes twice, the process ends at once as a
// fatal signal does: terminal settings given back, the report written
// (held five seconds on a terminal), exit code 211 for SIGINT, 128 + the
// signal number otherwise. A fatal signal ends with 200 (SIGFPE), 216
// (SIGSEGV, SIGBUS, SIGILL) or 217 (SIGABRT).
void InstallEndSignalHandlers(AbruptEndReport report);
// Called by an abrupt end before anything else, to write the output the
// program collected but had not written yet; best effort (it is called from
// a signal handler), at most once. nullptr: nothing to write.
using PendingOutputWriter = void (*)();
void SetAbruptEndWriter(PendingOutputWriter writer);
// The exit code of a stop asked for (211, or 128 + signal), 0 when none; clears it.
int TakeStopRequest();
// While held, stop requests are taken but not acted on (the program is ending anyway).
void HoldStopRequests(bool held);

// Terminal settings to give back when the process ends abruptly (one entry
// per descriptor; a later call for the same descriptor replaces it).
void RestoreOnAbruptEnd(int fd, const ::termios& settings);
void ForgetOnAbruptEnd(int fd);

}  // namespace bront

#endif  // BRONT_PLATFORM_TERMINAL_H_
