// The gate's line service: callers come in by telnet, each is given a free
// node and relayed to that node's DOSBox serial line; while brontel runs for
// the node, the caller's line is lent to it through a pseudo-terminal.
//
// A node's DOSBox line is met one of two ways:
// - modem: DOSBox's own modem listens on the port (`serial1=modem
//   listenport:P`); the gate connects to it for each call, so the board hears
//   RING, answers and gets CONNECT and carrier; the gate closing the
//   connection is the modem's NO CARRIER.
// - nullmodem: DOSBox connects to the gate's port when the board raises DTR
//   (`serial1=nullmodem server:127.0.0.1 port:P usedtr:1`). DOSBox 0.74
//   shows the board carrier from then on, also after the gate hangs up (only
//   DSR and CTS drop), and does not connect again until it is restarted.
//
// While the line is lent: the caller's input goes to brontel alone, what the
// board sends meanwhile is held and reaches the caller after brontel's
// output. A caller who hangs up ends the call at once: brontel's line and the
// DOSBox line both lose their far end (carrier), and the node stays taken
// until brontel has ended.
#ifndef BRONT_GATE_LINE_SERVICE_H_
#define BRONT_GATE_LINE_SERVICE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gate/line_handoff.h"

namespace bront {

struct NodeLine {
  enum class Kind { kModem, kNullModem };
  int node = 0;
  int port = 0;
  Kind kind = Kind::kModem;
};

// "N:P" (DOSBox's modem on port P), "N:P:modem" or "N:P:nullmodem"; nothing,
// with `error` set, for anything else.
std::optional<NodeLine> ParseNodeLine(std::string_view text, std::string* error);

struct LineServiceOptions {
  int telnet_port = 0;  // 0: the kernel picks one
  std::vector<NodeLine> nodes;
  int max_callers = 0;  // callers at once; 0: one per node
};

class LineService final : public LineHandoff {
 public:
  // `log` gets one line per call (and per caller turned away), from the
  // service's own thread.
  using Log = std::function<void(const std::string&)>;
  LineService(LineServiceOptions options, Log log);
  ~LineService() override;
  LineService(const LineService&) = delete;
  LineService& operator=(const LineService&) = delete;

  // Opens the telnet port and the nullmodem nodes' ports; false with `error`
  // set when one cannot be had (nothing runs then).
  bool Open(std::string* error);
  // The ports actually listened on (after Open).
  int telnet_port() const;
  int nullmodem_port(int node) const;

  // Relays on a thread of its own until Stop (or destruction), which hangs up
  // every caller.
  void Start();
  void Stop();

  std::optional<std::string> Begin(int node, int port) override;
  void End(int node) override;

 private:
  struct Node;
  void Loop();
  void Wake();
  void AcceptCaller();
  void AcceptDosbox(Node& node);
  void FromCaller(Node& node);
  void FromDosbox(Node& node);
  void FromBrontel(Node& node);
  void SendToCaller(Node& node, std::string_view data);
  void EndCall(Node& node, const char* how);
  void CloseLent(Node& node);
  void TurnAway(int fd, const std::string& peer, const std::string& why);
  Node* FindNode(int node);

  LineServiceOptions options_;
  Log log_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Node>> nodes_;
  int telnet_fd_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace bront

#endif  // BRONT_GATE_LINE_SERVICE_H_
