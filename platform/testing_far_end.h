// For tests: the far end of a pseudo-terminal standing in for the caller.
#ifndef BRONT_PLATFORM_TESTING_FAR_END_H_
#define BRONT_PLATFORM_TESTING_FAR_END_H_

#include <poll.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace bront::testing {

// What the far end `fd` receives, until `done(what came)` or five seconds
// pass without any byte.
template <typename Done>
std::string ReadFarEndUntil(int fd, Done done) {
  std::string got;
  while (!done(got)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// The same until `expected` bytes came.
inline std::string ReadFarEnd(int fd, size_t expected) {
  return ReadFarEndUntil(fd, [&](const std::string& got) { return got.size() >= expected; });
}

inline void WriteFarEnd(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace bront::testing

#endif  // BRONT_PLATFORM_TESTING_FAR_END_H_
