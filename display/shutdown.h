// The shutdown handler: runs on every end of a program, gives the caller's
// port back with DTR up and reports abnormal ends on the local screen.
#ifndef BRONT_DISPLAY_SHUTDOWN_H_
#define BRONT_DISPLAY_SHUTDOWN_H_

#include <functional>

namespace bront {

class Console;

// Installs the handler (Ctrl-C = exit 211, SIGTERM, SIGHUP, fatal signals),
// runs `main_line`, and returns the exit code the program must end with:
// main_line's result, the code of a ProgramExit thrown, 211 for Ctrl-Break,
// or a run-time error number for an unexpected exception (203 when memory ran
// out, 217 otherwise). The port is released first; then 211 shows the
// Ctrl-Break report and a run-time error the "Abnormal Shut Down" report with
// its address line (0:0 for an exception), each held five seconds on a
// terminal. Other ends show nothing. SIGTERM and SIGHUP end with 128 + the
// signal number and no report. A fatal signal ends the process at once from
// its handler with the same report: 200 for SIGFPE, 216 for SIGSEGV, SIGBUS
// and SIGILL, 217 for SIGABRT, the address being the fault address's bits
// 16-31 and 0-15.
int RunWithShutdownHandler(Console& console, const std::function<int()>& main_line);

}  // namespace bront

#endif  // BRONT_DISPLAY_SHUTDOWN_H_
