// Starting brontupd by hand for the cases RunProgram cannot set up: its
// standard output on a pipe that is already full (the program then stops at
// its first output until the pipe is read), or a limit on the size of the
// files it writes (writes beyond it fail, as on a full disk).
#ifndef BRONT_POSTDOOR_SPAWNED_RUN_TEST_UTIL_H_
#define BRONT_POSTDOOR_SPAWNED_RUN_TEST_UTIL_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace bront::test {

struct SpawnOptions {
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> environment;  // added to the inherited ones
  bool output_stalled = false;           // start with a full output pipe
  long file_size_limit = -1;             // bytes; -1: none
};

class SpawnedRun {
 public:
  explicit SpawnedRun(const SpawnOptions& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    if (options.output_stalled) {
      fcntl(fds[1], F_SETFL, O_NONBLOCK);
      const std::string filler(4096, 'x');
      for (ssize_t put; (put = write(fds[1], filler.data(), filler.size())) > 0;)
        filled_ += static_cast<size_t>(put);
      // The last few bytes that fit, so that not even an empty line gets through.
      for (ssize_t put; (put = write(fds[1], filler.data(), 1)) > 0;) filled_ += static_cast<size_t>(put);
      fcntl(fds[1], F_SETFL, 0);  // the program's writes block
    }
    ExecArguments exec("brontupd", options.args, options.environment);
    pid_ = fork();
    if (pid_ == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(fds[1], 1);
      dup2(null_fd, 2);
      if (options.file_size_limit >= 0) {
        // A write beyond the limit then fails with EFBIG instead of a signal.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                     static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
      execve(exec.path().c_str(), exec.argv(), exec.envp());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];
  }
  ~SpawnedRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }
  SpawnedRun(const SpawnedRun&) = delete;
  SpawnedRun& operator=(const SpawnedRun&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads everything the program writes until it ends; its exit code, and in
  // `out` its output without the filler.
  int Finish(std::string* out) {
    std::string all;
    char buf[4096];
    for (;;) {
      ssize_t got = read(out_fd_, buf, sizeof buf);
      if (got <= 0) break;
      all.append(buf, static_cast<size_t>(got));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    *out = all.substr(std::min(filled_, all.size()));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  size_t filled_ = 0;  // filler bytes ahead of the program's output
};

}  // namespace bront::test

#endif  // BRONT_POSTDOOR_SPAWNED_RUN_TEST_UTIL_H_
