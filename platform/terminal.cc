#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bront {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {

// Async-signal-safe: used by the abrupt end as well.
void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      continue;
    }
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Async-signal-safe sleep that goes on after interruptions.
void SleepFully(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

bool TerminalColoursWanted() {
  if (std::getenv("NO_COLOR") != nullptr) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool TerminalIsDumb() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) SleepFully(milliseconds);
}

bool WaitReadable(int fd, int other_fd, int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int f : {fd, other_fd}) {
    if (f >= 0) fds[count++] = pollfd{f, POLLIN, 0};
  }
  int ready = poll(fds, count, timeout_ms);
  return ready > 0;
}

bool OpenPseudoTerminal(PseudoTerminal* pty) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
    close(master);
    return false;
  }
  pty->master = master;
  pty->slave_path = name;
  return true;
}

// --- Ending signals ---

namespace {

// The report for the abrupt end waits about five seconds (90 timer ticks).
constexpr int kReportHoldMilliseconds = 4945;
constexpr unsigned kStopGraceSeconds = 3;

struct SavedSettings {
  volatile sig_atomic_t fd = -1;
  termios settings{};
};

SavedSettings g_saved[4];
AbruptEndReport g_report = nullptr;
std::atomic<PendingOutputWriter> g_pending_writer{nullptr};
volatile sig_atomic_t g_pending_written = 0;
volatile sig_atomic_t g_stop_code = 0;
volatile sig_atomic_t g_held = 0;
bool g_output_is_terminal = false;
alignas(16) char g_alternate_stack[64 * 1024];

[[noreturn]] void AbruptEnd(int exit_code, uintptr_t address) {
  // What the program had collected goes out first, while the line is still
  // set up as the program uses it; a fault inside that writer skips it.
  PendingOutputWriter writer = g_pending_writer.load();
  if (writer != nullptr && g_pending_written == 0) {
    g_pending_written = 1;
    writer();
  }
  for (SavedSettings& saved : g_saved) {
    if (saved.fd >= 0) tcsetattr(saved.fd, TCSANOW, &saved.settings);
  }
  char buffer[512];
  size_t length = g_report ? g_report(buffer, sizeof buffer, exit_code, address, g_output_is_terminal) : 0;
  if (length > sizeof buffer) length = sizeof buffer;
  if (length > 0) {
    WriteAll(STDOUT_FILENO, buffer, length);
    if (g_output_is_terminal) SleepFully(kReportHoldMilliseconds);
  }
  _exit(exit_code);
}

void OnStopSignal(int signal_number) {
  if (g_held) return;
  int code = signal_number == SIGINT ? kCtrlBreakCode : 128 + signal_number;
  if (g_stop_code != 0) AbruptEnd(g_stop_code, 0);  // asked twice: do not wait any longer
  g_stop_code = code;
  alarm(kStopGraceSeconds);
}

void OnAlarm(int) {
  if (g_stop_code != 0 && !g_held) AbruptEnd(g_stop_code, 0);
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  int code = kGeneralProtectionCode;
  if (signal_number == SIGFPE) code = kDivisionByZeroCode;
  if (signal_number == SIGABRT) code = kUnhandledExceptionCode;
  // Only a fault the kernel raised names an address; a signal sent by kill does not.
  uintptr_t address = 0;
  if (info != nullptr && info->si_code > 0 && signal_number != SIGABRT) {
    address = reinterpret_cast<uintptr_t>(info->si_addr);
  }
  AbruptEnd(code, address);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waits return so that the stop is taken
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallEndSignalHandlers(AbruptEndReport report) {
  g_report = report;
  g_output_is_terminal = StandardOutputIsTerminal();
  Install(SIGINT, OnStopSignal);
  Install(SIGTERM, OnStopSignal);
  Install(SIGHUP, OnStopSignal);
  Install(SIGALRM, OnAlarm);
  Install(SIGPIPE, SIG_IGN);  // a closed output pipe must not end the program unreported

  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal_number, &fatal, nullptr);
}

void SetAbruptEndWriter(PendingOutputWriter writer) { g_pending_writer.store(writer); }

int TakeStopRequest() {
  int code = g_stop_code;
  if (code != 0) {
    alarm(0);
    g_stop_code = 0;
  }
  return code;
}

void HoldStopRequests(bool held) {
  g_held = held ? 1 : 0;
  if (held) alarm(0);
}

void RestoreOnAbruptEnd(int fd, const ::termios& settings) {
  SavedSettings* slot = nullptr;
  for (SavedSettings& saved : g_saved) {
    if (saved.fd == fd) slot = &saved;
  }
  for (SavedSettings& saved : g_saved) {
    if (slot == nullptr && saved.fd < 0) slot = &saved;
  }
  if (slot == nullptr) return;
  // The entry is unused while it is written, so a signal never sees it half done.
  slot->fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->settings = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->fd = fd;
}

void ForgetOnAbruptEnd(int fd) {
  for (SavedSettings& saved : g_saved) {
    if (saved.fd == fd) saved.fd = -1;
  }
}

}  // namespace bront
