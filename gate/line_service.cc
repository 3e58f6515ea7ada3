/*
 * Joins telnet callers to boards running in DOSBox, one caller to a node, and lends a caller's
 * line to brontel through a pseudo-terminal while it runs. One thread polls the descriptors and
 * moves bytes through queues kept per node, while Begin and End may come from another thread. Both
 * work on the nodes under mutex_, which the loop gives up while it waits in poll. A byte in a pipe
 * ends that wait, so that changed nodes are looked at afresh. Open has to come before Start, since
 * it makes the descriptors the loop watches.
 */
#include "gate/line_service.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>

#include "gate/line_sockets.h"
#include "gate/telnet_session.h"

namespace bront {
namespace {

// A side that is this far behind stops the side feeding it from being read,
// so that a slow caller or a busy board loses nothing and nothing grows
// without bound.
constexpr size_t kBacklogLimit = 64 * 1024;

constexpr char kBusyText[] = "All lines are busy; please call again later.\r\n";

// The whole text must be the number: "12x" stops before the end and "" gives an error, so both are
// refused. *value may already be overwritten when an out-of-range number such as 300 for a node
// returns false.
bool ParseNumber(std::string_view text, int low, int high, int* value) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && at == end && *value >= low && *value <= high;
}

}  // namespace

std::optional<NodeLine> ParseNodeLine(std::string_view text, std::string* error) {
  NodeLine line;
  const size_t first = text.find(':');
  // Without a first colon the second is npos too, so the port stays empty and fails the number
  // check below.
  const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  const std::string_view node = text.substr(0, first);
  // For "2:5001:nullmodem" the colons are at 1 and 6, so the port is 6 - 1 - 1 = 4 characters from
  // index 2. For "1:5000" second is npos, and substr cuts the huge count down to the end of the
  // text.
  const std::string_view port =
      first == std::string_view::npos ? std::string_view() : text.substr(first + 1, second - first - 1);
  const std::string_view kind = second == std::string_view::npos ? "modem" : text.substr(second + 1);
  if (kind == "nullmodem") line.kind = NodeLine::Kind::kNullModem;
  if (!ParseNumber(node, 1, 255, &line.node) || !ParseNumber(port, 1, 65535, &line.port) ||
      (kind != "modem" && kind != "nullmodem")) {
    *error = "--dosbox " + std::string(text) +
             ": give NODE:PORT (node 1 to 255, port 1 to 65535), optionally followed by :modem or :nullmodem";
    return std::nullopt;
  }
  return line;
}

// The state of one node, kept for the life of the service. Each to_ string queues bytes its
// descriptor has not taken yet, and a descriptor of -1 means that side is absent.
struct LineService::Node {
  NodeLine line;
  int listen_fd = -1;  // nullmodem: where DOSBox connects
  // A modem node gets this by connecting out for each call; a nullmodem node needs DOSBox to have
  // connected before a caller can be given to it.
  int dos_fd = -1;
  std::string to_dos;

  int caller_fd = -1;
  std::unique_ptr<TelnetSession> telnet;
  std::string caller_peer;
  std::chrono::steady_clock::time_point call_start;
  unsigned long long bytes_in = 0;   // from the caller
  unsigned long long bytes_out = 0;  // to the caller
  std::string to_caller;

  // Between Begin and End; the node stays taken so long, caller or not.
  bool lent = false;
  // The loop works on the master; Begin hands out the path of the slave, and the gate keeps its
  // own slave descriptor open as well.
  LinePty pty;
  std::string to_brontel;
  std::string held;  // the board's output while lent

  bool taken() const { return caller_fd >= 0 || lent; }
};

LineService::LineService(LineServiceOptions options, Log log) : options_(std::move(options)), log_(std::move(log)) {
  for (const NodeLine& line : options_.nodes) {
    auto node = std::make_unique<Node>();
    node->line = line;
    nodes_.push_back(std::move(node));
  }
  // Zero or less means no separate limit: with three nodes, three callers.
  if (options_.max_callers <= 0) options_.max_callers = static_cast<int>(nodes_.size());
}

// The loop thread is joined first, so nothing polls or uses these descriptors while they are
// closed.
LineService::~LineService() {
  Stop();
  std::lock_guard lock(mutex_);
  for (auto& node : nodes_) {
    if (node->caller_fd >= 0) EndCall(*node, "gate stopped");
    CloseLent(*node);
    CloseDescriptor(&node->listen_fd);
    CloseDescriptor(&node->dos_fd);
  }
  CloseDescriptor(&telnet_fd_);
  CloseDescriptor(&wake_read_);
  CloseDescriptor(&wake_write_);
}

// On failure the descriptors opened so far stay in their fields, and the destructor closes them.
bool LineService::Open(std::string* error) {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      // FindNode returns the first match, so a repeated number would leave the later node out of
      // reach of Begin and End. Nodes 1, 2, 1 fail at i = 2, j = 0.
      if (nodes_[j]->line.node == nodes_[i]->line.node) {
        *error = "node " + std::to_string(nodes_[i]->line.node) + " is given twice";
        return false;
      }
    }
  }
  int wake[2];
  // O_NONBLOCK keeps Wake from blocking on a full pipe, which matters because Begin and End call
  // it while holding mutex_.
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = "no pipe for the line service";
    return false;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  telnet_fd_ = ListenTcp(options_.telnet_port, false, error);
  if (telnet_fd_ < 0) {
    *error = "telnet: " + *error;
    return false;
  }
  for (auto& node : nodes_) {
    if (node->line.kind != NodeLine::Kind::kNullModem) continue;
    node->listen_fd = ListenTcp(node->line.port, true, error);
    if (node->listen_fd < 0) {
      *error = "node " + std::to_string(node->line.node) + ": " + *error;
      return false;
    }
  }
  return true;
}

// Asks the socket instead of the options, so a requested port of 0 yields the port really bound.
int LineService::telnet_port() const { return telnet_fd_ < 0 ? -1 : BoundPort(telnet_fd_); }

int LineService::nullmodem_port(int node) const {
  for (const auto& n : nodes_) {
    if (n->line.node == node && n->listen_fd >= 0) return BoundPort(n->listen_fd);
  }
  return -1;
}

void LineService::Start() { thread_ = std::thread([this] { Loop(); }); }

// Can be called again, as the destructor does: the second call finds no joinable thread. The lock
// is released before the join because the loop needs mutex_ to see stopping_.
void LineService::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
}

void LineService::Wake() {
  if (wake_write_ < 0) return;
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(wake_write_, &byte, 1);  // a full pipe wakes the loop as well
}

LineService::Node* LineService::FindNode(int node) {
  for (auto& n : nodes_) {
    if (n->line.node == node) return n.get();
  }
  return nullptr;
}

std::optional<std::string> LineService::Begin(int node_number, int /*port*/) {
  std::lock_guard lock(mutex_);
  Node* node = FindNode(node_number);
  if (node == nullptr || node->caller_fd < 0 || node->lent) return std::nullopt;
  std::string error;
  LinePty pty = OpenLinePty(&error);
  if (pty.master < 0) {
    // brontel then runs without the caller's line, which it survives.
    log_("line: node " + std::to_string(node_number) + ": " + error + "; brontel runs without the caller's line");
    return std::nullopt;
  }
  node->pty = pty;
  node->lent = true;
  // The loop may be asleep in poll on a set of descriptors made before this pseudo-terminal
  // existed.
  Wake();
  return node->pty.slave_path;
}

void LineService::End(int node_number) {
  std::lock_guard lock(mutex_);
  Node* node = FindNode(node_number);
  if (node == nullptr || !node->lent) return;
  // brontel has ended: everything it wrote is in the pseudo-terminal now, and
  // goes to the caller before what the board sent meanwhile.
  if (node->pty.master >= 0 && node->caller_fd >= 0) FromBrontel(*node);
  // Typed bytes brontel has not been sent by now are dropped with its line; they do not go on to
  // the board.
  CloseLent(*node);
  node->lent = false;
  // held is empty here if the caller left during the run, because EndCall clears it.
  if (node->caller_fd >= 0) SendToCaller(*node, node->held);
  node->held.clear();
  Wake();
}

void LineService::CloseLent(Node& node) {
  CloseDescriptor(&node.pty.master);
  CloseDescriptor(&node.pty.slave);
  node.to_brontel.clear();
}

// bytes_out counts data before telnet encoding and when it is queued, so the log's figure can
// include bytes that did not reach the caller.
void LineService::SendToCaller(Node& node, std::string_view data) {
  if (node.caller_fd < 0 || data.empty()) return;
  node.telnet->Send(data);
  node.bytes_out += data.size();
  node.to_caller += node.telnet->TakeWire();
}

void LineService::TurnAway(int fd, const std::string& peer, const std::string& why) {
  std::string text = kBusyText;
  WritePending(fd, &text);
  close(fd);
  log_("line: caller " + peer + " turned away: " + why);
}

void LineService::AcceptCaller() {
  std::string peer;
  int fd = AcceptConnection(telnet_fd_, &peer);
  if (fd < 0) return;
  int callers = 0;
  // Counts live callers, not taken nodes: a node whose caller left while brontel still runs does
  // not use up the limit, but the search below still skips it.
  for (auto& node : nodes_) callers += node->caller_fd >= 0 ? 1 : 0;
  if (callers >= options_.max_callers) {
    TurnAway(fd, peer, "the limit of callers at once (" + std::to_string(options_.max_callers) + ") is reached");
    return;
  }
  for (auto& node : nodes_) {
    if (node->taken()) continue;
    if (node->line.kind == NodeLine::Kind::kModem) {
      // A failed connection leaves dos_fd negative, and the search moves on to the next node.
      node->dos_fd = ConnectLoopback(node->line.port);
    }
    if (node->dos_fd < 0) continue;
    node->caller_fd = fd;
    node->caller_peer = peer;
    node->telnet = std::make_unique<TelnetSession>();
    node->call_start = std::chrono::steady_clock::now();
    node->bytes_in = node->bytes_out = 0;
    // Whatever the new telnet session already has to say is queued before any board data.
    node->to_caller = node->telnet->TakeWire();
    return;
  }
  TurnAway(fd, peer, "no node free");
}

void LineService::AcceptDosbox(Node& node) {
  std::string peer;
  int fd = AcceptConnection(node.listen_fd, &peer);
  if (fd < 0) return;
  // One DOSBox line per node; a second connection, or one while the node is
  // still taken, would reach another caller's session.
  if (node.dos_fd >= 0 || node.taken()) {
    // The connection has to be accepted and closed: left pending, it would keep the listener
    // readable and poll would return at once, over and over.
    close(fd);
    return;
  }
  node.dos_fd = fd;
}

// Needs mutex_ held and a caller on the node. It leaves lent as it is, so the node stays taken
// until End and no new caller meets a brontel from the last call. Closing dos_fd also means that a
// nullmodem DOSBox must connect again before the next call.
void LineService::EndCall(Node& node, const char* how) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - node.call_start).count();
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1f s", seconds);
  log_("line: node " + std::to_string(node.line.node) + ", caller " + node.caller_peer + ", " +
       std::to_string(node.bytes_in) + " bytes in, " + std::to_string(node.bytes_out) + " bytes out, " + duration +
       ", " + how);
  WritePending(node.caller_fd, &node.to_caller);  // what can still go
  CloseDescriptor(&node.caller_fd);
  node.telnet.reset();
  node.to_caller.clear();
  // The caller's line ends on every side: brontel and DOSBox lose their far end.
  if (node.lent) CloseLent(node);
  node.held.clear();
  CloseDescriptor(&node.dos_fd);
  node.to_dos.clear();
}

void LineService::FromCaller(Node& node) {
  std::string wire;
  const bool open = ReadAvailable(node.caller_fd, &wire);
  node.telnet->Receive(wire);
  // Wire bytes the session produces on receiving go straight back to the caller and are not
  // counted in bytes_out.
  node.to_caller += node.telnet->TakeWire();
  const std::string data = node.telnet->TakeData();
  node.bytes_in += data.size();
  if (node.lent) {
    if (node.pty.master >= 0) node.to_brontel += data;
  } else {
    node.to_dos += data;
  }
  // Checked last, so data that came along with the hang-up is still counted in bytes_in before the
  // call is logged.
  if (!open) EndCall(node, "caller hung up");
  else if (node.telnet->failed()) EndCall(node, "telnet protocol error");
}

void LineService::FromDosbox(Node& node) {
  std::string data;
  const bool open = ReadAvailable(node.dos_fd, &data);
  if (node.lent) {
    node.held += data;
  } else {
    SendToCaller(node, data);  // nothing when no caller is on: a board talking to its modem
  }
  if (open) return;
  if (node.caller_fd >= 0) {
    EndCall(node, "board hung up");
  } else {
    // With no caller there is no call to end; freeing the slot lets DOSBox connect again.
    CloseDescriptor(&node.dos_fd);
  }
}

void LineService::FromBrontel(Node& node) {
  std::string data;
  ReadAvailable(node.pty.master, &data);  // the gate holds the slave: never a hang-up
  SendToCaller(node, data);
}

void LineService::Loop() {
  enum class What { kWake, kTelnet, kDosboxListen, kCaller, kDosbox, kBrontel };
  struct Target {
    What what;
    Node* node;
    int fd;
  };
  // Filled in step, so fds[i] belongs to targets[i]. The Node pointers stay good across the
  // unlocked poll because nodes_ is not changed after the constructor.
  std::vector<pollfd> fds;
  std::vector<Target> targets;
  for (;;) {
    fds.clear();
    targets.clear();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      auto watch = [&](int fd, short events, What what, Node* node) {
        // poll reports a hang-up even for a descriptor with no events asked for. Leaving such a
        // descriptor out keeps a closed peer behind a full queue from waking the loop without
        // pause.
        if (fd < 0 || events == 0) return;
        fds.push_back({fd, events, 0});
        targets.push_back({what, node, fd});
      };
      watch(wake_read_, POLLIN, What::kWake, nullptr);
      watch(telnet_fd_, POLLIN, What::kTelnet, nullptr);
      for (auto& owned : nodes_) {
        Node* node = owned.get();
        // At 65536 queued bytes both the board and brontel stop being read. At 65535 one more read
        // is allowed, so the queue can pass the limit by that read.
        const bool caller_behind = node->to_caller.size() >= kBacklogLimit;
        watch(node->listen_fd, POLLIN, What::kDosboxListen, node);
        short caller_events = node->to_caller.empty() ? 0 : POLLOUT;
        if (node->to_dos.size() < kBacklogLimit && node->to_brontel.size() < kBacklogLimit) caller_events |= POLLIN;
        watch(node->caller_fd, caller_events, What::kCaller, node);
        short dos_events = node->to_dos.empty() ? 0 : POLLOUT;
        // While lent, the board's output piles up in held, so that queue has to stop the reading
        // too.
        if (!caller_behind && node->held.size() < kBacklogLimit) dos_events |= POLLIN;
        watch(node->dos_fd, dos_events, What::kDosbox, node);
        short brontel_events = node->to_brontel.empty() ? 0 : POLLOUT;
        if (!caller_behind) brontel_events |= POLLIN;
        watch(node->pty.master, brontel_events, What::kBrontel, node);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < fds.size(); ++i) {
      const short ready = fds[i].revents;
      if (ready == 0) continue;
      const Target& target = targets[i];
      Node* node = target.node;
      // A hang-up or error counts as readable, so that the read finds the end of the connection
      // and the call is closed.
      const bool readable = (ready & (POLLIN | POLLHUP | POLLERR)) != 0;
      switch (target.what) {
        case What::kWake: {
          std::string drained;
          ReadAvailable(wake_read_, &drained);
          break;
        }
        case What::kTelnet:
          AcceptCaller();
          break;
        case What::kDosboxListen:
          AcceptDosbox(*node);
          break;
        // A descriptor closed since the poll began (a call ended, a line
        // given back) is skipped: its number may be another's now.
        case What::kCaller:
          if (node->caller_fd != target.fd) break;
          if ((ready & POLLOUT) != 0 && !WritePending(node->caller_fd, &node->to_caller)) {
            EndCall(*node, "caller hung up");
            // EndCall has destroyed the telnet session, which FromCaller would use.
            break;
          }
          if (readable) FromCaller(*node);
          break;
        case What::kDosbox:
          if (node->dos_fd != target.fd) break;
          if ((ready & POLLOUT) != 0 && !WritePending(node->dos_fd, &node->to_dos)) {
            if (node->caller_fd >= 0) EndCall(*node, "board hung up");
            else CloseDescriptor(&node->dos_fd);
            break;
          }
          if (readable) FromDosbox(*node);
          break;
        case What::kBrontel:
          if (node->pty.master != target.fd) break;
          if ((ready & POLLOUT) != 0) WritePending(node->pty.master, &node->to_brontel);
          if ((ready & POLLIN) != 0) FromBrontel(*node);
          break;
      }
    }
  }
}

}  // namespace bront
