// The interface between the gate's request service and its line service.
#ifndef BRONT_GATE_LINE_HANDOFF_H_
#define BRONT_GATE_LINE_HANDOFF_H_

#include <optional>
#include <string>

namespace bront {

// The caller's line of a node, lent to brontel while it runs.
class LineHandoff {
 public:
  virtual ~LineHandoff() = default;
  // Before brontel runs for `node` with COM port `port` (1..4): the host device to
  // set as BRONT_COM<port> for that run, or nothing when this node has no caller's
  // line here (brontel then runs with the gate's own environment).
  virtual std::optional<std::string> Begin(int node, int port) = 0;
  // After that brontel has ended (whatever its code), so the line goes back to DOSBox.
  virtual void End(int node) = 0;
};

}  // namespace bront

#endif  // BRONT_GATE_LINE_HANDOFF_H_
