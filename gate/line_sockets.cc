/*
 * Wraps the Linux socket and pseudo-terminal calls for a service that relays several lines on one
 * thread, so the descriptors it relays through are made non-blocking. The functions that open
 * something give -1 on failure and close what they had opened so far; on success the descriptor is
 * the caller's to close. WritePending and ReadAvailable share one rule: "nothing possible now"
 * still counts as a living line, other failures mean that the far end is gone.
 */
#include "gate/line_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bront {
namespace {

std::string PeerText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool SetNonBlocking(int fd) {
  // F_SETFL replaces the status flags, so the present ones are read first and kept.
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

int ListenTcp(int port, bool loopback_only, std::string* error) {
  // Checked before the cast to 16 bits below, which would turn 65536 into 0 and let the kernel
  // pick a port.
  if (port < 0 || port > 65535) {
    *error = "port " + std::to_string(port) + " is not a TCP port (0 to 65535)";
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("no socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  // Lets a restarted gate take its port again while connections of the last run are still in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    *error = std::string("port ") + std::to_string(port) + (loopback_only ? " on 127.0.0.1" : "") +
             " cannot be listened on: " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

int AcceptConnection(int listen_fd, std::string* peer) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // On Linux an accepted socket does not inherit O_NONBLOCK from the listening one, so it is asked
  // for here.
  int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) *peer = PeerText(address);
  return fd;
}

int ConnectLoopback(int port) {
  // Left blocking until connected: a non-blocking connect could return EINPROGRESS, which the
  // check below would take for a refusal.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On the loopback a connect is answered at once: taken or refused.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !SetNonBlocking(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

LinePty OpenLinePty(std::string* error) {
  LinePty pty;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
      !SetNonBlocking(master)) {
    *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return pty;
  }
  int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) {
    *error = std::string("pseudo-terminal ") + name + " cannot be opened: " + std::strerror(errno);
    if (slave >= 0) close(slave);
    close(master);
    return pty;
  }
  // Bytes pass unchanged both ways, whatever brontel does with the settings.
  cfmakeraw(&raw);
  // The settings belong to the terminal, not to this descriptor, so brontel finds them when it
  // opens slave_path.
  tcsetattr(slave, TCSANOW, &raw);
  // Filled in only now, so each failure above returns a master of -1.
  pty.master = master;
  pty.slave = slave;
  pty.slave_path = name;
  return pty;
}

bool WritePending(int fd, std::string* pending) {
  while (!pending->empty()) {
    ssize_t n = send(fd, pending->data(), pending->size(), MSG_NOSIGNAL);
    // send works on sockets only; for a pty master it fails with ENOTSOCK and write takes over.
    if (n < 0 && errno == ENOTSOCK) n = write(fd, pending->data(), pending->size());
    if (n > 0) {
      pending->erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // With a full buffer the unsent rest stays in `pending` for a later call.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

bool ReadAvailable(int fd, std::string* into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<size_t>(n));
      // A short read is taken as the end of what is there: 5000 waiting bytes come as 4096 and
      // 904. After exactly 4096 the next read may find the end of file, so `into` can have gained
      // data even when the result is false.
      if (static_cast<size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void CloseDescriptor(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace bront
