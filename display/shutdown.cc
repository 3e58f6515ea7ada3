#include "display/shutdown.h"

#include <cstdint>
#include <new>
#include <string>

#include "display/console.h"
#include "platform/terminal.h"

namespace bront {
namespace {

constexpr std::string_view kAbnormalEnd = "Abnormal Shut Down Occured!";
constexpr std::string_view kCtrlBreakEnd = "Abnormal Shut Down Occured... User Pressed CTRL+Break!";
constexpr int kHeapOverflowCode = 203;
constexpr int kReportHoldMilliseconds = 4945;  // 90 timer ticks
// Read before any signal can come: a dumb terminal gets no escape sequence.
bool g_dumb_terminal = false;

// The console whose collected output an abrupt end writes. This runs in a
// signal handler: only what is collected already goes out, without
// allocating, and nothing when the signal came inside a console operation.
Console* g_ending_console = nullptr;
void WriteEndingConsole() {
  if (g_ending_console != nullptr) g_ending_console->WritePendingAtAbruptEnd();
}

// The failure location in the report's segment:offset form: the address's
// bits 16-31 and bits 0-15.
uint16_t Segment(uintptr_t address) { return static_cast<uint16_t>(address >> 16); }
uint16_t Offset(uintptr_t address) { return static_cast<uint16_t>(address); }

std::string AddressLine(int code, uintptr_t address) {
  return "Error Code = " + std::to_string(code) + "   Address = " + std::to_string(Segment(address)) + ":" +
         std::to_string(Offset(address));
}

// --- The report written from a signal handler: no allocation, no locks. ---

struct FixedText {
  char* buffer;
  size_t size;
  size_t length = 0;
  void Add(std::string_view text) {
    for (char c : text) {
      if (length < size) buffer[length++] = c;
    }
  }
  void AddNumber(unsigned long value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n > 0) Add(std::string_view(&digits[--n], 1));
  }
};

size_t AbruptReport(char* buffer, size_t size, int exit_code, uintptr_t address, bool on_terminal) {
  bool ctrl_break = exit_code == kCtrlBreakCode;
  bool run_time_error = exit_code == kDivisionByZeroCode || exit_code == kGeneralProtectionCode ||
                        exit_code == kUnhandledExceptionCode;
  if (!ctrl_break && !run_time_error) return 0;  // SIGTERM, SIGHUP: nothing to show
  FixedText text{buffer, size};
  std::string_view line_end = on_terminal ? "\r\n" : "\n";
  // The screen's state is not known here: on a terminal, leave the page for a fresh line.
  if (on_terminal) text.Add(g_dumb_terminal ? "\r\n" : "\x1b[0m\x1b[25B\r\n");
  text.Add(line_end);
  text.Add(ctrl_break ? kCtrlBreakEnd : kAbnormalEnd);
  text.Add(line_end);
  text.Add("Error Code = ");
  text.AddNumber(static_cast<unsigned long>(exit_code));
  if (!ctrl_break) {
    text.Add("   Address = ");
    text.AddNumber(Segment(address));
    text.Add(":");
    text.AddNumber(Offset(address));
  }
  text.Add(line_end);
  return text.length;
}

void Report(Console& console, int code, bool failure, uintptr_t address) {
  if (code != 0 && failure && code != kCtrlBreakExitCode) {
    console.ClearScreen();
    console.PrintLine();
    console.PrintLine(kAbnormalEnd);
    console.PrintLine(AddressLine(code, address));
    console.ScreenPause(kReportHoldMilliseconds);
  } else if (code == kCtrlBreakExitCode) {
    console.ClearScreen();
    console.PrintLine();
    console.PrintLine(kCtrlBreakEnd);
    console.PrintLine("Error Code = " + std::to_string(code));
    console.ScreenPause(kReportHoldMilliseconds);
  }
}

}  // namespace

int RunWithShutdownHandler(Console& console, const std::function<int()>& main_line) {
  g_dumb_terminal = TerminalIsDumb();
  InstallEndSignalHandlers(&AbruptReport);
  g_ending_console = &console;
  SetAbruptEndWriter(&WriteEndingConsole);
  int code = 0;
  bool failure = false;  // a run-time error: the report has an address line
  uintptr_t address = 0;
  try {
    code = main_line();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    code = kHeapOverflowCode;
    failure = true;
  } catch (...) {
    code = kUnhandledExceptionCode;
    failure = true;
  }
  // From here on the program is ending: a further Ctrl-C changes nothing.
  HoldStopRequests(true);
  console.set_stops_taken(false);
  console.ReleaseExitPort();
  try {
    Report(console, code, failure, address);
  } catch (...) {
    // The report is best effort; the exit code stands.
  }
  console.Flush();
  SetAbruptEndWriter(nullptr);
  g_ending_console = nullptr;
  return code;
}

}  // namespace bront
