// Timing and peak memory of one pass. Every run happens in a child process of
// its own, so that the peak the kernel reports for it (ru_maxrss) belongs to
// that run alone and not to the boards written or the passes run before it.
#ifndef BRONT_BENCHMARKS_MEASURE_H_
#define BRONT_BENCHMARKS_MEASURE_H_

#include <functional>
#include <string>
#include <vector>

namespace bront::bench {

struct Figures {
  bool ok = false;
  double seconds = 0;  // median of the runs
  long peak_kib = 0;   // the largest peak resident size of the runs
};

// Runs `pass` `runs` times, each in a fresh child process, timing it there
// with the steady clock. `prepare` runs in this process before each run and is
// not timed. Not ok when a run returns false or ends abnormally.
Figures MeasureInChild(int runs, const std::function<void()>& prepare, const std::function<bool()>& pass);

struct ProgramCall {
  std::string program;                   // host path of the executable
  std::vector<std::string> args;         // without the program name
  std::string cwd;                       // host folder to run in
  std::vector<std::string> environment;  // NAME=VALUE added to ours
};

// Runs a program `runs` times with standard input and output on /dev/null,
// timed from start to end. Not ok unless every run exits with 0.
Figures MeasureProgram(int runs, const std::function<void()>& prepare, const ProgramCall& call);

}  // namespace bront::bench

#endif  // BRONT_BENCHMARKS_MEASURE_H_
