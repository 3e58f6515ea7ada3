/*
 * Runs a pass or a program several times in forked children and reduces the runs to a median time
 * and the largest peak memory. Both entry points wrap a function for one run and give it to
 * Repeat, which prepares, runs and collects until a run fails. A pass is timed inside its child,
 * which sends the time back through a pipe; a program is timed from outside, from before the fork
 * until it has ended.
 */
#include "benchmarks/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bront::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Sorts its own copy. `values` must not be empty. An even count gives the upper of the middle two:
// 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Waits for `pid`; false unless it exited with 0. Its peak resident size goes to `peak_kib`.
bool WaitForChild(pid_t pid, long& peak_kib) {
  int status = 0;
  rusage usage{};
  // wait4 reports the resource usage of this one child, where getrusage would mix all children
  // waited for.
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peak_kib = std::max(peak_kib, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run of `pass` in a child; its time comes back through a pipe.
bool RunPassOnce(const std::function<bool()>& pass, double& seconds, long& peak_kib) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  // Text still buffered would be copied into the child and printed twice, as the child flushes
  // too.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    const auto start = SteadyClock::now();
    const bool ok = pass();
    const double elapsed = SecondsSince(start);
    const bool sent = write(pipe_fds[1], &elapsed, sizeof elapsed) == static_cast<ssize_t>(sizeof elapsed);
    std::fflush(nullptr);
    // Leaves without running the exit handlers and static destructors copied from the parent,
    // hence the flush by hand above.
    _exit(ok && sent ? 0 : 1);
  }
  // While the parent held this end open, the read below would wait forever for a child that died
  // without writing.
  close(pipe_fds[1]);
  const bool received = read(pipe_fds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
  close(pipe_fds[0]);
  // Waits first, so that the child is collected even when no time arrived.
  return WaitForChild(pid, peak_kib) && received;
}

bool RunProgramOnce(const ProgramCall& call, double& seconds, long& peak_kib) {
  std::vector<std::string> argv_text{call.program};
  argv_text.insert(argv_text.end(), call.args.begin(), call.args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change until execv.
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);
  const auto start = SteadyClock::now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    // Standard error stays open so that the program's messages are seen. A failed setup or execv
    // exits with a code other than 0 and so counts as a failed run.
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || chdir(call.cwd.c_str()) != 0) _exit(126);
    for (const std::string& variable : call.environment) {
      const size_t equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    execv(call.program.c_str(), argv.data());
    _exit(127);
  }
  const bool ok = WaitForChild(pid, peak_kib);
  seconds = SecondsSince(start);
  return ok;
}

Figures Repeat(int runs, const std::function<void()>& prepare,
               const std::function<bool(double&, long&)>& run_once) {
  Figures figures;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    double seconds = 0;
    // One failure ends the series, with `ok` false and the time left at 0.
    if (!run_once(seconds, figures.peak_kib)) return figures;
    times.push_back(seconds);
  }
  figures.ok = !times.empty();
  if (figures.ok) figures.seconds = Median(times);
  return figures;
}

}  // namespace

Figures MeasureInChild(int runs, const std::function<void()>& prepare, const std::function<bool()>& pass) {
  return Repeat(runs, prepare, [&](double& seconds, long& peak_kib) { return RunPassOnce(pass, seconds, peak_kib); });
}

Figures MeasureProgram(int runs, const std::function<void()>& prepare, const ProgramCall& call) {
  return Repeat(runs, prepare,
                [&](double& seconds, long& peak_kib) { return RunProgramOnce(call, seconds, peak_kib); });
}

}  // namespace bront::bench
