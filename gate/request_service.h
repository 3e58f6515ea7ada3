// brontgate's request service: takes each node's request from the gate
// folder, runs brontel or brontupd for it and leaves the exit code as the
// node's reply (the texts are described in gate/request.h).
#ifndef BRONT_GATE_REQUEST_SERVICE_H_
#define BRONT_GATE_REQUEST_SERVICE_H_

#include <poll.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gate/child_process.h"
#include "gate/line_handoff.h"
#include "gate/request.h"
#include "platform/dos_path.h"

namespace bront {

struct GateSettings {
  std::string folder;          // the gate folder on the host
  std::string program_folder;  // where brontel and brontupd are
  std::vector<std::string> environment;  // NAME=VALUE, the programs' environment
  std::chrono::seconds time_limit{300};
  // How often the folder is looked at without an event.
  std::chrono::milliseconds rescan_interval{250};
};

class RequestService {
 public:
  // `lines` may be null: no caller's line is handed over then.
  RequestService(GateSettings settings, const DriveTable& drives, LineHandoff* lines);

  // Serves requests until `stop_fd` becomes readable; then the programs still
  // running are asked to end (SIGTERM), their requests answered, and it
  // returns. Several nodes are served at once; one node's request waits
  // while that node's program runs.
  void Serve(int stop_fd);

 private:
  using Clock = std::chrono::steady_clock;
  struct Running {
    GateRequest request;
    ChildProcess child;
    Clock::time_point started, deadline;
    bool stopping = false;   // SIGTERM sent
    bool timed_out = false;  // ... because of the time limit
    bool line_lent = false;
  };

  void LookAtFolder();
  // Waits up to `wait` for one of `fds` or a running program's end; reaps and
  // answers the programs that ended and gives the events of `fds`.
  std::vector<short> PollAndReap(std::vector<pollfd> fds, std::chrono::milliseconds wait);
  void Take(int node, const std::string& name);
  void Start(int node, GateRequest request);
  void Ended(int node, Running& running);
  void CheckDeadlines();
  void StopAll();
  void Answer(int node, const std::string& id, int code);
  void Log(int node, const std::string& what, int code, Clock::duration took) const;
  std::vector<std::string> ProgramEnvironment(const GateRequest& request, int node, bool* line_lent);

  GateSettings settings_;
  const DriveTable& drives_;
  LineHandoff* lines_;
  std::map<int, Running> running_;
  // Request names that could not be removed (a folder, a file the gate may
  // not delete), as long as they stay.
  std::set<std::string> left_in_place_;
};

}  // namespace bront

#endif  // BRONT_GATE_REQUEST_SERVICE_H_
