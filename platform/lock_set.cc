#include "platform/lock_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/dos_path.h"
#include "platform/io_error.h"

namespace bront {
namespace {

// The order every program takes its files in: by host path, a name not on
// any drive last (its open fails at once anyway).
std::vector<size_t> TakingOrder(const std::vector<std::optional<std::string>>& hosts) {
  std::vector<size_t> order(hosts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (!hosts[a] || !hosts[b]) return hosts[a].has_value() && !hosts[b].has_value();
    return *hosts[a] < *hosts[b];
  });
  return order;
}

// Whether another node holds a lock that keeps the file from being taken
// (`exclusive`ly or shared): asked without taking any lock, so that asking
// keeps no other node from its own attempt. Nothing when the host cannot say.
std::optional<bool> HeldElsewhere(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return std::nullopt;
  return lock.l_type != F_UNLCK;
}

// The pause after failed try `attempt` of a set (as RetryPause draws it),
// ended early once the file that failed is free: a lock held for a moment
// then costs about as long as it is held, while one held long is waited for
// as long as the attempts span.
void PauseUntilFree(const std::optional<std::string>& host_path, bool exclusive, int attempt) {
  const long pause_ms = DrawRetryPauseMs(attempt);
  const int fd = host_path ? open(host_path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    PauseMs(pause_ms);
    return;
  }
  // A look every few milliseconds: a network file system answers each one.
  const long step_ms = std::clamp(pause_ms / 16, 1L, 5L);
  for (long waited = 0; waited < pause_ms; waited += step_ms) {
    PauseMs(std::min(step_ms, pause_ms - waited));
    if (HeldElsewhere(fd, exclusive) == false) break;
  }
  close(fd);
}

}  // namespace

LockSetResult OpenLockSet(const std::vector<LockSetMember>& members, int attempts) {
  std::vector<std::optional<std::string>> hosts;
  for (const LockSetMember& m : members) hosts.push_back(Drives().DosToHost(m.dos_name));
  const std::vector<size_t> order = TakingOrder(hosts);
  LockSetResult result;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    result.error = 0;
    TakeIoError();
    size_t opened = 0;
    for (; opened < order.size(); ++opened) {
      const LockSetMember& m = members[order[opened]];
      const uint64_t mark = IoFailureMark();
      if (m.file->Open(m.dos_name, m.mode)) continue;
      const int error = TakeIoError();
      result.error = error != 0 ? error : dos_error::kAccessDenied;
      result.failed = order[opened];
      result.final = IsFinalIoFailure(result.error, mark);
      break;
    }
    if (result.error == 0) return result;
    for (size_t i = 0; i < opened; ++i) members[order[i]].file->Close();
    TakeIoError();
    if (result.final) return result;
    const LockSetMember& failed = members[result.failed];
    if (attempt < attempts) PauseUntilFree(hosts[result.failed], (failed.mode & 0x07) != 0, attempt);
  }
  return result;
}

}  // namespace bront
