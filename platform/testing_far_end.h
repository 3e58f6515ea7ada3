// For tests: the far end of a pseudo-terminal standing in for the caller.
#ifndef BRONT_PLATFORM_TESTING_FAR_END_H_
#define BRONT_PLATFORM_TESTING_FAR_END_H_

#include <poll.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace bront::testing {

// What the far end `fd` receives, until `expected` bytes came or five seconds
// pass without any.
inline std::string ReadFarEnd(int fd, size_t expected) {
  std::string got;
  while (got.size() < expected) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

inline void WriteFarEnd(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace bront::testing

#endif  // BRONT_PLATFORM_TESTING_FAR_END_H_
