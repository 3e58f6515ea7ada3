// A program the test runs beside itself (a server, an emulator), its standard
// output and error written to a log file. It is killed by its process id with
// SIGKILL on every path out of the test, and dies with the test process.
#ifndef BRONT_TESTS_SUPPORT_BACKGROUND_PROCESS_H_
#define BRONT_TESTS_SUPPORT_BACKGROUND_PROCESS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bront::test {

class BackgroundProcess {
 public:
  // Starts `path` with `args` (not counting argv[0]) and exactly `environment`
  // in `cwd` (empty: the test's), standard input /dev/null.
  BackgroundProcess(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, const std::string& log_path,
                    const std::string& cwd = "");
  ~BackgroundProcess();  // Kill()
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0 || exit_code_.has_value(); }
  // Waits up to `seconds` for the process to end: its exit code (128 + the
  // signal when a signal ended it), or nothing when it still runs.
  std::optional<int> WaitFor(double seconds);
  void Signal(int signal_number) const;
  // SIGKILL by process id and reaped; nothing when it has ended already.
  void Kill();
  // What it wrote so far.
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string log_path_;
};

// The full path of `name` in PATH, or nothing.
std::optional<std::string> FindInPath(const std::string& name);

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_BACKGROUND_PROCESS_H_
