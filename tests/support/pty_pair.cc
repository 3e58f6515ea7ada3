/*
 * Opens a pseudo-terminal, keeps the master end for the test and offers the slave's path to the
 * program under test. The constructor closes its own slave descriptor, so HoldDeviceOpen is needed
 * if the line is to stay up between programs. ReadAvailable and Send work on the master alone.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bront::test {

PtyPair::PtyPair() {
  int slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B38400);
  cfsetospeed(&raw, B38400);
  if (openpty(&master_, &slave, name, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return;
  }
  device_ = name;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // The slave is opened again by the program; this first descriptor is only
  // needed to set the line up.
  close(slave);
}

PtyPair::~PtyPair() {
  if (held_slave_ >= 0) close(held_slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::HoldDeviceOpen() {
  if (held_slave_ < 0) held_slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

std::string PtyPair::ReadAvailable(int quiet_ms) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    // The wait starts anew after each chunk: with 200 ms, bytes coming every 150 ms keep it
    // reading. A hangup without waiting bytes ends it at once.
    if (poll(&p, 1, quiet_ms) <= 0 || (p.revents & POLLIN) == 0) break;
    ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

void PtyPair::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

}  // namespace bront::test
