/*
 * Opens a group of files together or leaves none open. TakingOrder sorts indices, not members, so
 * a failure can be reported by its place in the caller's list. OpenLockSet walks that order on
 * each try and, when an open fails, closes the earlier ones before it returns or pauses.
 */
#include "platform/lock_set.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/dos_path.h"
#include "platform/io_error.h"

namespace bront {
namespace {

// The order every program takes its files in: by host path, a name not on
// any drive last (its open fails at once anyway).
std::vector<size_t> TakingOrder(const std::vector<LockSetMember>& members) {
  std::vector<std::optional<std::string>> hosts;
  for (const LockSetMember& m : members) hosts.push_back(Drives().DosToHost(m.dos_name));
  std::vector<size_t> order(members.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // Two names without a host path compare equal, so the stable sort keeps their given order: b,
    // none, a gives 2, 0, 1.
    if (!hosts[a] || !hosts[b]) return hosts[a].has_value() && !hosts[b].has_value();
    return *hosts[a] < *hosts[b];
  });
  return order;
}

}  // namespace

LockSetResult OpenLockSet(const std::vector<LockSetMember>& members, int attempts) {
  const std::vector<size_t> order = TakingOrder(members);
  LockSetResult result;
  RetryPauses pauses;
  for (int attempt = 1; attempt <= attempts;) {
    result.error = 0;
    TakeIoError();
    size_t opened = 0;
    for (; opened < order.size(); ++opened) {
      const LockSetMember& m = members[order[opened]];
      const uint64_t mark = IoFailureMark();
      if (m.file->Open(m.dos_name, m.mode)) continue;
      const int error = TakeIoError();
      // A failed open that left no error code still needs a non-zero one, as 0 means success
      // below.
      result.error = error != 0 ? error : dos_error::kAccessDenied;
      result.failed = order[opened];
      result.final = IsFinalIoFailure(result.error, mark);
      break;
    }
    if (result.error == 0) return result;
    for (size_t i = 0; i < opened; ++i) members[order[i]].file->Close();
    TakeIoError();
    if (result.final || attempt == attempts) return result;
    // A true result from Wait repeats the same try without using one up.
    if (!pauses.Wait(attempt)) ++attempt;
  }
  return result;
}

}  // namespace bront
