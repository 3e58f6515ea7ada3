#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace bront {
namespace {

constexpr int kClearToSendWaitMilliseconds = 1000;  // 18 timer ticks
// An abrupt end gives the line this long in all to take the collected bytes.
constexpr long kAbruptWriteMilliseconds = 2000;

long MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string ComPortDevice(int port) {
  if (port < 1 || port > 4) return "";
  std::string variable = "BRONT_COM" + std::to_string(port);
  const char* device = std::getenv(variable.c_str());
  if (device != nullptr && *device != '\0') return device;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<TerminalSerialPort> TerminalSerialPort::TakeOver(const std::string& device) {
  if (device.empty()) return nullptr;
  // Non-blocking, so that opening a line without carrier does not wait for it.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios found{};
  if (isatty(fd) != 1 || tcgetattr(fd, &found) != 0) {
    close(fd);
    return nullptr;
  }
  termios given_back = found;
  given_back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);

  // Raw line discipline; the control flags (speed, CSIZE, PARENB, CSTOPB,
  // CRTSCTS, CLOCAL) stay as the board set them, except HUPCL.
  termios raw = given_back;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  RestoreOnAbruptEnd(fd, given_back);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    ForgetOnAbruptEnd(fd);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<TerminalSerialPort>(new TerminalSerialPort(fd, given_back));
}

TerminalSerialPort::~TerminalSerialPort() { Release(); }

bool TerminalSerialPort::CarrierPresent() {
  if (fd_ < 0) return false;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) == 0) return (lines & TIOCM_CAR) != 0;
  // No modem lines (a pseudo-terminal): carrier while the far end is open.
  pollfd p{fd_, 0, 0};
  if (poll(&p, 1, 0) < 0) return true;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void TerminalSerialPort::PutByte(uint8_t byte) {
  if (fd_ < 0) return;
  for (;;) {
    ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;
    // The line does not take the byte now (flow control): wait for it a while.
    pollfd p{fd_, POLLOUT, 0};
    int ready = poll(&p, 1, kClearToSendWaitMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLOUT) == 0) return;  // given up: the byte is dropped
  }
}

// Writes `bytes`, waiting while flow control holds the line back: each wait
// up to the clear-to-send time, all of them together up to `total_ms` (0: no
// bound). What the line does not take by then is dropped. Only write(2),
// poll(2) and clock_gettime(2): safe in a signal handler.
void TerminalSerialPort::WriteWaiting(std::string_view bytes, long total_ms) noexcept {
  if (fd_ < 0) return;
  const long deadline = total_ms > 0 ? MonotonicMilliseconds() + total_ms : 0;
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd_, at, left);
    if (n > 0) {
      at += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;
    long wait = kClearToSendWaitMilliseconds;
    if (deadline != 0) wait = std::min(wait, deadline - MonotonicMilliseconds());
    if (wait <= 0) return;
    pollfd p{fd_, POLLOUT, 0};
    int ready = poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLOUT) == 0) return;
  }
}

void TerminalSerialPort::Write(std::string_view bytes) { WriteWaiting(bytes, 0); }

// From a signal handler. CarrierPresent uses ioctl(TIOCMGET), a plain system
// call that touches no user-space state.
void TerminalSerialPort::WriteAtAbruptEnd(std::string_view bytes) noexcept {
  if (fd_ < 0 || bytes.empty() || !CarrierPresent()) return;
  WriteWaiting(bytes, kAbruptWriteMilliseconds);
}

int TerminalSerialPort::GetByte(int timeout_ms) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) return -1;
  uint8_t byte = 0;
  if (read(fd_, &byte, 1) != 1) return -1;
  return byte;
}

int TerminalSerialPort::QueuedCount() {
  if (fd_ < 0) return 0;
  int count = 0;
  if (ioctl(fd_, FIONREAD, &count) != 0) return 0;
  return count;
}

void TerminalSerialPort::FlushReceived() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void TerminalSerialPort::Release() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &given_back_);
  ForgetOnAbruptEnd(fd_);
  close(fd_);
  fd_ = -1;
}

std::unique_ptr<SerialPort> TakeOverComPort(int port) {
  const std::string device = ComPortDevice(port);
  errno = 0;
  std::unique_ptr<SerialPort> taken = TerminalSerialPort::TakeOver(device);
  if (!taken) {
    // The program goes on without the port, as the board's programs do, but a
    // sysop whose BRONT_COMn names the wrong device must be able to see why
    // the caller got nothing; standard error keeps the local screen as it is.
    const int err = errno;
    const std::string variable = "BRONT_COM" + std::to_string(port);
    const char* set = std::getenv(variable.c_str());
    if (err == ENOENT && set != nullptr && *set != '\0') {
      std::fprintf(stderr, "%s=%s names no device: COM%d is not taken over and the caller sees nothing\n",
                   variable.c_str(), set, port);
      return taken;
    }
    std::fprintf(stderr, "COM%d: %s cannot be taken over (%s); BRONT_COM%d names the caller's line\n", port,
                 device.empty() ? "no device" : device.c_str(), err != 0 ? std::strerror(err) : "not a serial line",
                 port);
  }
  return taken;
}

}  // namespace bront
