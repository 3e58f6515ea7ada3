// The sockets and pseudo-terminals of the line service. Every descriptor is
// close-on-exec, so that brontel and brontupd inherit none of them.
#ifndef BRONT_GATE_LINE_SOCKETS_H_
#define BRONT_GATE_LINE_SOCKETS_H_

#include <string>

namespace bront {

// A listening TCP socket on `port` (0: the kernel picks one), on every
// address or on the loopback only; -1 with `error` set when it cannot be had.
int ListenTcp(int port, bool loopback_only, std::string* error);
// The port a socket is bound to.
int BoundPort(int fd);
// Accepts a waiting connection, non-blocking; -1 when none. `peer` gets the
// far end as "address:port".
int AcceptConnection(int listen_fd, std::string* peer);
// Connects to `port` on the loopback, non-blocking once connected; -1 when
// nothing listens there.
int ConnectLoopback(int port);

// A pseudo-terminal in raw mode: the master, non-blocking, for the gate, and
// the slave opened too, so that the master never reads a hang-up while
// brontel opens and closes its side. -1 in `master` with `error` set when
// none can be had.
struct LinePty {
  int master = -1;
  int slave = -1;
  std::string slave_path;
};
LinePty OpenLinePty(std::string* error);

// Writes what it can of `pending` to `fd` (a socket or a pty master) and
// removes that from it; false when the far end is gone.
bool WritePending(int fd, std::string* pending);
// Reads what is there; false when the far end is gone (end of file or an
// error other than "nothing yet").
bool ReadAvailable(int fd, std::string* into);

void CloseDescriptor(int* fd);

}  // namespace bront

#endif  // BRONT_GATE_LINE_SOCKETS_H_
