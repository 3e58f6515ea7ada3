// Starting a program as a child of the gate, without a shell, and seeing it end.
#ifndef BRONT_GATE_CHILD_PROCESS_H_
#define BRONT_GATE_CHILD_PROCESS_H_

#include <string>
#include <vector>

namespace bront {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills (SIGKILL) and reaps a child still running.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `path` with `args` (argv[0] is the path) and `environment`
  // (NAME=VALUE) in the folder open as `folder_fd`, with the signals the gate
  // blocks unblocked, standard input /dev/null and the gate's standard output
  // and error. False with `error` set when it cannot be started.
  bool Start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, int folder_fd, std::string* error);

  // A descriptor that becomes readable when the child has ended (for poll).
  int ended_fd() const { return pidfd_; }
  bool running() const { return pid_ > 0; }
  void Signal(int signal_number) const;
  // After ended_fd() became readable: reaps the child and gives its exit
  // code, or -signal when a signal ended it.
  int Reap();

 private:
  void KillAndRelease();
  void Release();
  int pid_ = -1;
  int pidfd_ = -1;
};

}  // namespace bront

#endif  // BRONT_GATE_CHILD_PROCESS_H_
