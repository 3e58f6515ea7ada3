/*
 * The yardstick for the passes: reads given byte counts from some files and then writes given byte
 * counts to others, with bare system calls and one shared block. Reads all come before writes, and
 * the first transfer that falls short ends the copy.
 */
#include "benchmarks/plain_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace bront::bench {
namespace {

// 1,048,576 bytes. A transfer of 2,500,000 bytes asks for two full blocks and then 402,848 bytes.
constexpr int64_t kBlockSize = 1 << 20;

bool Fail(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "bront_bench: cannot %s %s\n", what.c_str(), path.c_str());
  return false;
}

bool ReadBytes(const PlainTransfer& transfer, std::vector<char>& block) {
  const int fd = open(transfer.host_path.c_str(), O_RDONLY);
  if (fd < 0) return Fail("open", transfer.host_path);
  int64_t left = transfer.bytes;
  while (left > 0) {
    const ssize_t got = read(fd, block.data(), static_cast<size_t>(std::min(left, kBlockSize)));
    // End of file and an error both stop here with bytes left over, which the return below
    // reports.
    if (got <= 0) break;
    left -= got;
  }
  close(fd);
  return left == 0 || Fail("read all of", transfer.host_path);
}

bool WriteBytes(const PlainTransfer& transfer, const std::vector<char>& block) {
  // Without O_TRUNC an existing file is overwritten in place and keeps any bytes beyond the
  // transfer.
  const int flags = O_WRONLY | O_CREAT | (transfer.truncate ? O_TRUNC : 0);
  const int fd = open(transfer.host_path.c_str(), flags, 0644);
  if (fd < 0) return Fail("open", transfer.host_path);
  int64_t left = transfer.bytes;
  while (left > 0) {
    const ssize_t put = write(fd, block.data(), static_cast<size_t>(std::min(left, kBlockSize)));
    if (put <= 0) break;
    left -= put;
  }
  // A write error may show only at close, so its result counts too.
  const bool closed = close(fd) == 0;
  return (left == 0 && closed) || Fail("write all of", transfer.host_path);
}

}  // namespace

bool PlainCopy(const std::vector<PlainTransfer>& reads, const std::vector<PlainTransfer>& writes) {
  std::vector<char> block(static_cast<size_t>(kBlockSize), '\0');
  for (const PlainTransfer& transfer : reads) {
    if (!ReadBytes(transfer, block)) return false;
  }
  // The reads left file contents in the block; this makes the written bytes zeros again.
  std::fill(block.begin(), block.end(), '\0');
  for (const PlainTransfer& transfer : writes) {
    if (!WriteBytes(transfer, block)) return false;
  }
  return true;
}

int64_t TotalBytes(const std::vector<PlainTransfer>& transfers) {
  int64_t total = 0;
  for (const PlainTransfer& transfer : transfers) total += transfer.bytes;
  return total;
}

}  // namespace bront::bench
