/*
 * Runs one loop that takes request files from the gate folder, starts a program for each accepted
 * one and writes its exit code back as the reply. A request goes through Take and Start into
 * running_, keyed by node, and leaves it in PollAndReap, where Ended answers it; refusals are
 * answered on the way without an entry. Deadlines are kept in the entries, and CheckDeadlines acts
 * on them after each poll. The work is done in a single thread of control, so running_ needs no
 * lock.
 */
#include "gate/request_service.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "gate/folder_watch.h"
#include "gate/gate_folder.h"

namespace bront {
namespace {

// How long a program asked to end (SIGTERM) has before it is killed.
constexpr std::chrono::seconds kGraceToEnd{5};

// brontel's parameter 7 is the COM port; 1 to 4 is a caller's line.
int ComPort(const GateRequest& request) {
  // The seventh parameter has index 6. Anything but a single digit from 1 to 4, "12" or "COM1" for
  // instance, gives 0, which ProgramEnvironment takes as no line to hand over.
  if (request.program != GateProgram::kBrontel || request.args.size() < 7) return 0;
  const std::string& port = request.args[6];
  return port.size() == 1 && port[0] >= '1' && port[0] <= '4' ? port[0] - '0' : 0;
}

}  // namespace

RequestService::RequestService(GateSettings settings, const DriveTable& drives, LineHandoff* lines)
    : settings_(std::move(settings)), drives_(drives), lines_(lines) {}

void RequestService::Serve(int stop_fd) {
  // Set up before the first look, so that a request arriving between the look and the poll still
  // raises an event.
  const FolderWatch watch(settings_.folder);
  for (;;) {
    LookAtFolder();
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.rescan_interval);
    // The nearest deadline shortens the wait. Rounding up keeps a remainder of 0.4 ms from
    // becoming 0, which would make the loop spin until the deadline.
    for (const auto& [node, running] : running_)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(running.deadline - Clock::now()));
    const std::vector<short> events = PollAndReap({{stop_fd, POLLIN, 0}, {watch.fd(), POLLIN, 0}}, wait);
    if (events[0] != 0) break;
    watch.Drain();
    // Comes after the reaping, so a program that has just ended is no longer in running_ and gets
    // no signal.
    CheckDeadlines();
  }
  StopAll();
}

std::vector<short> RequestService::PollAndReap(std::vector<pollfd> fds, std::chrono::milliseconds wait) {
  const size_t first_child = fds.size();
  // Holds the node for each descriptor added behind the caller's: fds[first_child + k] belongs to
  // nodes[k].
  std::vector<int> nodes;
  for (const auto& [node, running] : running_) {
    fds.push_back({running.child.ended_fd(), POLLIN, 0});
    nodes.push_back(node);
  }
  // A deadline already past gives a negative wait, which poll would take as waiting without end,
  // so it is raised to 0. If poll fails, the revents stay 0 and nothing is reaped.
  poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
  for (size_t i = first_child; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // Looked up by node because entries are erased during this loop. Ended has to come before the
    // erase, as it still reads the entry.
    auto found = running_.find(nodes[i - first_child]);
    Ended(found->first, found->second);
    running_.erase(found);
  }
  std::vector<short> events;
  for (size_t i = 0; i < first_child; ++i) events.push_back(fds[i].revents);
  return events;
}

void RequestService::LookAtFolder() {
  const std::vector<std::string> names = FolderNames(settings_.folder);
  // Forgets names that have gone from the folder, so that a later request under the same name is
  // taken again.
  std::erase_if(left_in_place_, [&](const std::string& name) { return std::ranges::find(names, name) == names.end(); });
  for (const std::string& name : names) {
    const std::optional<int> node = RequestNode(name);
    // A request for a busy node stays in the folder and is found by a later look, once the node's
    // entry is gone.
    if (node && !running_.contains(*node) && !left_in_place_.contains(name)) Take(*node, name);
  }
}

void RequestService::Take(int node, const std::string& name) {
  const Clock::time_point started = Clock::now();
  std::string error;
  bool left = false;
  const std::optional<TakenFile> taken = TakeFile(settings_.folder, name, kMaxRequestBytes, &error, &left);
  if (left) left_in_place_.insert(name);  // answered once, not again while it stays
  // A reply left from this node's earlier request (its asker gave up) goes.
  RemoveIfPresent(settings_.folder, ReplyFileName(node));
  if (!taken) {
    Log(node, "unreadable request (" + error + ")", gate_code::kMalformed, Clock::now() - started);
    Answer(node, "", gate_code::kMalformed);
    return;
  }
  ParsedRequest parsed = ParseRequest(taken->text);
  if (!parsed.request) {
    Log(node, "malformed request: " + parsed.error, gate_code::kMalformed, Clock::now() - started);
    Answer(node, parsed.id, gate_code::kMalformed);
    return;
  }
  // A request older than its asker waits was left by a node that gave up
  // (or was stopped): its caller is gone, so nothing is run for it.
  if (std::time(nullptr) - taken->modified > parsed.request->wait_seconds + 2) {
    std::fprintf(stderr, "brontgate: node %d: %s request dropped, older than its %d s wait\n", node,
                 ProgramFileName(parsed.request->program), parsed.request->wait_seconds);
    return;
  }
  Start(node, std::move(*parsed.request));
}

void RequestService::Start(int node, GateRequest request) {
  const Clock::time_point started = Clock::now();
  const std::string program = ProgramFileName(request.program);
  std::string error;
  const int folder_fd = OpenBoardFolder(drives_, request.dos_folder, &error);
  if (folder_fd < 0) {
    Log(node, program + " refused: " + error, gate_code::kOutsideBoard, Clock::now() - started);
    Answer(node, request.id, gate_code::kOutsideBoard);
    return;
  }
  Running running;
  // Done while request is still whole, as it is moved into the entry further down. It also sets
  // line_lent, which decides whether the line has to be given back.
  const std::vector<std::string> environment = ProgramEnvironment(request, node, &running.line_lent);
  std::vector<std::string> args = {settings_.program_folder + "/" + program};
  args.insert(args.end(), request.args.begin(), request.args.end());
  const bool began = running.child.Start(args[0], args, environment, folder_fd, &error);
  // The descriptor is needed only for the start, so it is closed here whether that worked or not.
  close(folder_fd);
  if (!began) {
    // No entry is made for this node, so Ended will never run for it and the line must be given
    // back here.
    if (running.line_lent) lines_->End(node);
    Log(node, program + " could not be started (" + args[0] + ": " + error + ")", gate_code::kNotStarted,
        Clock::now() - started);
    Answer(node, request.id, gate_code::kNotStarted);
    return;
  }
  running.request = std::move(request);
  running.started = started;
  running.deadline = started + settings_.time_limit;
  running_.emplace(node, std::move(running));
}

std::vector<std::string> RequestService::ProgramEnvironment(const GateRequest& request, int node, bool* line_lent) {
  std::vector<std::string> environment = settings_.environment;
  const int port = ComPort(request);
  if (lines_ == nullptr || port == 0) return environment;
  // line_lent is set even when no device comes back, so each Begin is matched by an End. The
  // program then runs with the plain environment.
  const std::optional<std::string> device = lines_->Begin(node, port);
  *line_lent = true;
  if (!device) return environment;
  const std::string name = "BRONT_COM" + std::to_string(port) + "=";
  // Removes a setting of the same name first, so that the program finds just one: for port 2, any
  // BRONT_COM2= entry gives way to the device.
  std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
  environment.push_back(name + *device);
  return environment;
}

void RequestService::Ended(int node, Running& running) {
  const int status = running.child.Reap();
  if (running.line_lent) lines_->End(node);
  // The time limit goes first: a program that exits with 0 after its SIGTERM is still answered
  // with 253. A negative status is a signal number with its sign turned, and becomes 252.
  const int code = running.timed_out ? gate_code::kTimeLimit : status < 0 ? gate_code::kNotStarted : status;
  std::string what = ProgramFileName(running.request.program);
  if (running.timed_out) what += " stopped at the time limit";
  else if (status < 0) what += " ended by signal " + std::to_string(-status);
  Log(node, what, code, Clock::now() - running.started);
  Answer(node, running.request.id, code);
}

void RequestService::CheckDeadlines() {
  const Clock::time_point now = Clock::now();
  for (auto& [node, running] : running_) {
    if (now < running.deadline) continue;
    // Two steps with the same deadline field: with a limit of 300 seconds, SIGTERM is sent at 300
    // and SIGKILL once 5 more have passed.
    if (!running.stopping) {
      running.child.Signal(SIGTERM);
      running.stopping = running.timed_out = true;
      running.deadline = now + kGraceToEnd;
    } else {
      running.child.Signal(SIGKILL);
      running.deadline = now + std::chrono::hours(1);  // its end is near: the pidfd tells
    }
  }
}

void RequestService::StopAll() {
  for (auto& [node, running] : running_) {
    running.child.Signal(SIGTERM);
    running.stopping = true;
    // Taking the earlier time keeps a program already in its grace period from gaining more.
    // timed_out is left alone, so a program stopped here is answered with its own status.
    running.deadline = std::min(running.deadline, Clock::now() + kGraceToEnd);
  }
  while (!running_.empty()) {
    // With no descriptors from the caller only the programs' ends are awaited, and the short wait
    // lets CheckDeadlines kill those that outlast their grace.
    PollAndReap({}, std::chrono::milliseconds(100));
    CheckDeadlines();
  }
}

void RequestService::Answer(int node, const std::string& id, int code) {
  std::string error;
  if (!WriteWhole(settings_.folder, ReplyFileName(node), ReplyText(id, code), &error))
    std::fprintf(stderr, "brontgate: node %d: the reply could not be written (%s)\n", node, error.c_str());
}

void RequestService::Log(int node, const std::string& what, int code, Clock::duration took) const {
  const double seconds = std::chrono::duration<double>(took).count();
  std::fprintf(stderr, "brontgate: node %d: %s, code %d, %.2f s\n", node, what.c_str(), code, seconds);
}

}  // namespace bront
