// The yardstick for a pass: the same number of bytes read and written with
// plain read() and write() calls in large blocks, and nothing else done.
#ifndef BRONT_BENCHMARKS_PLAIN_IO_H_
#define BRONT_BENCHMARKS_PLAIN_IO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bront::bench {

struct PlainTransfer {
  std::string host_path;
  int64_t bytes = 0;
  bool truncate = false;  // writes only: empty the file first (as a recreated file is)
};

// Reads the first `bytes` of every file of `reads`, then writes `bytes` zero
// bytes to every file of `writes` (created when missing). False, with a line
// on standard error, when a file cannot be read or written in full.
bool PlainCopy(const std::vector<PlainTransfer>& reads, const std::vector<PlainTransfer>& writes);

// The sum of the transfers' byte counts.
int64_t TotalBytes(const std::vector<PlainTransfer>& transfers);

}  // namespace bront::bench

#endif  // BRONT_BENCHMARKS_PLAIN_IO_H_
