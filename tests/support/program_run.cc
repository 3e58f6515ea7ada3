/*
 * Runs a program to its end, feeding its standard input and collecting both outputs within a time
 * limit. RunProgram prepares the arguments, the environment and the plain user before it forks,
 * then serves the three pipes from one poll loop and reaps the child. ChildEnvironment keeps board
 * settings of the calling shell out of the run unless the test gives them itself.
 */
#include "tests/support/program_run.h"

#include "tests/support/plain_user.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace bront::test {

std::string ProgramPath(const std::string& name) {
  const char* bin = std::getenv("BRONT_BIN");
  return std::string(bin != nullptr ? bin : "build/bin") + "/" + name;
}

namespace {

// An entry without "=" is returned whole, since substr accepts npos as a length.
std::string_view VariableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// What the programs read of the environment, as a sysop's shell may have it set.
bool IsBoardSetting(std::string_view name) {
  for (std::string_view prefix : {"BRONT_DRIVE_", "BRONT_COM"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return name == "BRONT_ENV" || name == "BRONT_RETRY_PAUSE_MS" || name == "BRONT_TEST_FAULT" || name == "NO_COLOR";
}

}  // namespace

// An inherited variable that `given` also sets is left out, so the program does not meet two
// values for one name. With PATH=/x given, the inherited PATH is dropped and PATH=/x is appended.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& given) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = VariableName(*e);
    if (IsBoardSetting(name)) continue;
    const bool overridden = std::any_of(given.begin(), given.end(),
                                        [&](const std::string& g) { return VariableName(g) == name; });
    if (!overridden) environment.emplace_back(*e);
  }
  environment.insert(environment.end(), given.begin(), given.end());
  return environment;
}

ExecArguments::ExecArguments(const std::string& name, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment) {
  texts_.push_back(ProgramPath(name));
  texts_.insert(texts_.end(), args.begin(), args.end());
  environment_ = ChildEnvironment(environment);
  // Pointers are taken only once both vectors are complete; a later push_back could move the
  // strings and leave them dangling.
  for (std::string& s : texts_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  for (std::string& s : environment_) envp_.push_back(s.data());
  envp_.push_back(nullptr);
}

namespace {
// The monotonic clock keeps the deadline in place when the system time is changed.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

RunResult RunProgram(const std::string& name, const RunOptions& options) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // With O_CLOEXEC the program keeps only the copies dup2 puts on 0, 1 and 2. If it also held the
  // write end of its own input, it would never see the end of it.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    return result;

  ExecArguments exec(name, options.args, options.environment);
  // Opened while this process may still reach it: a plain user may not pass
  // through the folders the build is in (root's home in CI).
  const int program_fd = options.as_plain_user ? open(exec.path().c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const PlainUser plain_user = options.as_plain_user ? ThePlainUser() : PlainUser{};

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The codes tell the failed step: 125 the change of user, 126 the folder, 127 the exec. The
    // folder is entered after the change of user, so the plain user's rights apply to it.
    if (options.as_plain_user && (program_fd < 0 || !BecomePlainUser(plain_user))) _exit(125);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.as_plain_user) {
      fexecve(program_fd, exec.argv(), exec.envp());
    } else {
      execve(exec.path().c_str(), exec.argv(), exec.envp());
    }
    _exit(127);
  }
  if (program_fd >= 0) close(program_fd);
  // The parent gives up the child's ends; an output's write end left open here would keep read
  // from ever reporting the end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A program may exit without reading all its input; the write then fails with an error instead
  // of killing the test process. The setting stays in force after this call.
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  int in_fd = in_pipe[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  int64_t deadline = NowMs() + options.timeout_seconds * 1000LL;
  char buf[65536];
  // Both outputs are read in one loop so that the program cannot stall on one full pipe while the
  // other is awaited. Unsent input alone does not keep the loop going.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      // The output read so far is kept, and the reaping below turns the kill into exit code 137.
      kill(pid, SIGKILL);
      break;
    }
    // After an interrupted poll each revents is still 0, so the loop below skips them and the next
    // round computes the time left anew.
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Closing after the last byte gives the program its end of input; a failed write closes
        // too, as nobody reads any more.
        if (w < 0 || written == options.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else {
        // A hang-up also sets revents, so the end of an output arrives here as a read of 0 bytes.
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace bront::test
