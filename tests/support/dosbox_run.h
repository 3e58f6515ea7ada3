// One headless DOSBox run for a test. Each run has its own configuration
// (and HOME, so nothing is written into the user's) in a unique temporary
// folder: the drives mounted, the autoexec lines, then exit. SDL runs with
// its dummy video and audio drivers. DOSBox ignores SIGTERM in this mode, so
// it is stopped by its process id with SIGKILL on every path.
#ifndef BRONT_TESTS_SUPPORT_DOSBOX_RUN_H_
#define BRONT_TESTS_SUPPORT_DOSBOX_RUN_H_

#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_process.h"

namespace bront::test {

struct DosboxDrive {
  char letter;
  std::string host_folder;
};

struct DosboxOptions {
  std::vector<DosboxDrive> drives;
  std::vector<std::string> autoexec;  // DOS command lines, after the mounts
  std::string extra_config;           // more configuration sections ("[serial]\n...")
};

class DosboxRun {
 public:
  // Starts DOSBox; a failure to start (no dosbox installed) fails the test.
  explicit DosboxRun(const DosboxOptions& options);
  ~DosboxRun();
  DosboxRun(const DosboxRun&) = delete;
  DosboxRun& operator=(const DosboxRun&) = delete;

  // Waits up to `seconds` for DOSBox to end by itself (the autoexec's exit);
  // kills it when it does not. True when it ended by itself.
  bool Finish(double seconds);
  // Kills it now.
  void Stop();
  // DOSBox's own output.
  std::string Log() const;

 private:
  std::string folder_;
  std::unique_ptr<BackgroundProcess> process_;
};

// Empty when dosbox can be run here; else what is missing and how to install it.
std::string DosboxMissing();

// Batch lines that append "TAG N" to `file` (a DOS path), N the errorlevel the
// line before left: a line per possible value, as DOSBox's batch language
// can only compare ("if errorlevel N" is N or more).
std::vector<std::string> ErrorlevelLines(const std::string& tag, const std::string& file);

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_DOSBOX_RUN_H_
