/*
 * Counts the file operations announced to it and decides for each whether it goes ahead, fails
 * with a chosen errno or ends the process. The setting text is parsed into one process-wide record
 * that also holds the running count, so a new setting restarts the count. FaultPointHit filters by
 * operation, counts, then compares the count with n. FaultPointShortWriteBytes reads what the
 * latest hit left in the record, so it has to be asked before the next hit.
 */
#include "platform/fault_point.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace bront {
namespace {

struct FaultSetting {
  // True even after an empty text, so the environment is not read again at each operation.
  bool configured = false;
  bool active = false;
  std::optional<FaultOp> op;  // none: every operation counts (but open when changes_only)
  bool changes_only = false;
  // 0 means that no operation is hit, as in a run that only counts.
  long n = 0;
  int error = 0;
  bool repeat = false;
  bool kill = false;
  bool short_write = false;
  std::string count_path;
  long passed = 0;
  bool last_hit_first = false;  // the latest hit was the Nth operation itself
};

FaultSetting g_fault;

[[noreturn]] void Malformed(std::string_view text, std::string_view why) {
  std::fprintf(stderr, "BRONT_TEST_FAULT=%.*s: %.*s\n", static_cast<int>(text.size()), text.data(),
               static_cast<int>(why.size()), why.data());
  std::abort();
}

// "any", "change" and an unknown name all give no value; `any` marks the first, and Parse tells
// the other two apart.
std::optional<FaultOp> OpNamed(std::string_view name, bool* any) {
  struct Named {
    std::string_view name;
    FaultOp op;
  };
  static constexpr Named kOps[] = {
      {"open", FaultOp::kOpen},         {"write", FaultOp::kWrite},   {"flush", FaultOp::kFlush},
      {"sync", FaultOp::kSync},         {"truncate", FaultOp::kTruncate}, {"rename", FaultOp::kRename},
      {"delete", FaultOp::kDelete},     {"lock", FaultOp::kLock},
  };
  *any = name == "any";
  for (const Named& named : kOps) {
    if (named.name == name) return named.op;
  }
  return std::nullopt;
}

// Gives 0 for a text it does not understand. Names are tried first, then a decimal number from 1
// to 4095: "28" gives 28, while "EWHAT" stops strtol at its first letter and gives 0.
int ErrnoNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    int value;
  };
  static constexpr Named kErrors[] = {
      {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}, {"EROFS", EROFS},   {"EACCES", EACCES},
      {"EPERM", EPERM},   {"EIO", EIO},       {"EAGAIN", EAGAIN}, {"EINTR", EINTR}, {"ENOENT", ENOENT},
      {"EBUSY", EBUSY},   {"ENOLCK", ENOLCK}, {"ESTALE", ESTALE}, {"ENOTCONN", ENOTCONN}, {"EINVAL", EINVAL},
      {"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP},
  };
  for (const Named& named : kErrors) {
    if (named.name == name) return named.value;
  }
  char* end = nullptr;
  std::string text(name);
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value <= 0 || value > 4095) return 0;
  return static_cast<int>(value);
}

long PositiveNumber(std::string_view text) {
  // strtol needs a terminating null, which a view into the middle of the setting does not have.
  std::string copy(text);
  char* end = nullptr;
  long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || value <= 0) return 0;
  return value;
}

// Splits at commas, then each item at its first '='; a key given twice keeps its last value.
// Combinations are checked only after the loop, since the items may come in any order.
FaultSetting Parse(std::string_view text) {
  FaultSetting setting;
  setting.configured = true;
  if (text.empty()) return setting;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    // A bare word and one with nothing after '=' both give an empty value, so "kill=" is taken
    // like "kill", but "short=1" is an unknown item.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    if (key == "op") {
      bool any = false;
      setting.op = OpNamed(value, &any);
      setting.changes_only = value == "change";
      if (!setting.op && !any && !setting.changes_only) Malformed(text, "unknown op");
    } else if (key == "n") {
      setting.n = PositiveNumber(value);
      if (setting.n == 0) Malformed(text, "n must be a number from 1");
    } else if (key == "errno") {
      setting.error = ErrnoNamed(value);
      if (setting.error == 0) Malformed(text, "unknown errno");
    } else if (key == "repeat" && value.empty()) {
      setting.repeat = true;
    } else if (key == "short" && value.empty()) {
      setting.short_write = true;
    } else if (key == "kill" && value.empty()) {
      setting.kill = true;
    } else if (key == "count" && !value.empty()) {
      setting.count_path = std::string(value);
    } else {
      Malformed(text, "unknown item");
    }
  }
  // At a lock the fault is by default another holder's lock.
  if (setting.op == FaultOp::kLock && setting.error == 0 && !setting.kill && setting.n != 0) setting.error = EAGAIN;
  // Must follow the lock default: "op=lock,n=3" has its errno by now and passes the checks below,
  // whereas "op=write,n=3" ends the process.
  const bool faults = setting.error != 0 || setting.kill;
  if (faults && setting.n == 0) Malformed(text, "a fault needs n");
  if (setting.n != 0 && !faults) Malformed(text, "n needs errno or kill");
  if (setting.error != 0 && setting.kill) Malformed(text, "errno and kill exclude each other");
  if (setting.short_write && setting.error == 0) Malformed(text, "short needs errno");
  setting.active = faults || !setting.count_path.empty();
  return setting;
}

// Plain system calls, so that counting is no fault point of its own.
void WriteCount(const std::string& path, long passed) {
  // Truncated at each call, so the file holds the latest number alone.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = std::to_string(passed) + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

}  // namespace

void ConfigureFaultPoint(std::string_view text) { g_fault = Parse(text); }

bool FaultPointHit(FaultOp op) {
  if (!g_fault.configured) {
    const char* text = std::getenv("BRONT_TEST_FAULT");
    ConfigureFaultPoint(text == nullptr ? std::string_view() : std::string_view(text));
  }
  if (!g_fault.active) return false;
  if (g_fault.op && *g_fault.op != op) return false;
  if (g_fault.changes_only && (op == FaultOp::kOpen || op == FaultOp::kLock)) return false;
  // Operations filtered out above do not reach the count: with op=write, the run open, write,
  // flush, write has its n=2 at the fourth operation.
  const long number = ++g_fault.passed;
  // Written before the hit is decided, so the number includes an operation that then fails or ends
  // the process.
  if (!g_fault.count_path.empty()) WriteCount(g_fault.count_path, number);
  const bool hit = g_fault.n != 0 && (number == g_fault.n || (g_fault.repeat && number > g_fault.n));
  if (!hit) return false;
  g_fault.last_hit_first = number == g_fault.n;
  if (g_fault.kill) {
    // SIGKILL cannot be caught and runs no exit handlers, so buffered output is lost as in a real
    // kill.
    kill(getpid(), SIGKILL);
    _exit(128 + SIGKILL);
  }
  // Set last, because the system calls that write the count may change errno.
  errno = g_fault.error;
  return true;
}

size_t FaultPointShortWriteBytes(size_t size) {
  if (!g_fault.short_write || !g_fault.last_hit_first) return 0;
  // Rounds down: 100 bytes give 50, 1 byte gives 0.
  return size / 2;
}

}  // namespace bront
