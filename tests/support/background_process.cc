/*
 * Runs one child process from fork to reaping, with pid_ and exit_code_ as the state its methods
 * share. A positive pid_ means a child not yet reaped. WaitFor and Kill reap it, store its exit
 * code and set pid_ to -1, so a later call cannot signal a process that has since been given the
 * same number.
 */
#include "tests/support/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace bront::test {
namespace {

// The pointers lead into `texts`, which must stay alive and unchanged until execve; the null marks
// the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

BackgroundProcess::BackgroundProcess(const std::string& path, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment, const std::string& log_path,
                                     const std::string& cwd)
    : log_path_(log_path) {
  std::vector<std::string> argv_texts = {path};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = environment;
  std::vector<char*> argv = Pointers(argv_texts), envp = Pointers(env_texts);
  const pid_t parent = getpid();
  pid_ = fork();
  // The parent leaves here, and so does a failed fork, whose pid_ of -1 makes the other methods do
  // nothing.
  if (pid_ != 0) return;
  // Killed with the test, however the test ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal would come; a changed parent id
  // shows that.
  if (getppid() != parent) _exit(127);
  const int null_fd = open("/dev/null", O_RDONLY);
  const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (null_fd < 0 || log_fd < 0) _exit(127);
  dup2(null_fd, 0);
  dup2(log_fd, 1);
  dup2(log_fd, 2);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  execve(path.c_str(), argv.data(), envp.data());
  _exit(127);
}

BackgroundProcess::~BackgroundProcess() { Kill(); }

std::optional<int> BackgroundProcess::WaitFor(double seconds) {
  if (exit_code_ || pid_ <= 0) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    // The child is checked before the deadline, so WaitFor(0) still looks once.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_code_ = ExitCode(status);
      return exit_code_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BackgroundProcess::Signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

void BackgroundProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // A child that ended earlier but was not reaped yields its own exit code here, not 137 (128 +
  // SIGKILL's 9).
  if (waitpid(pid_, &status, 0) == pid_) exit_code_ = ExitCode(status);
  pid_ = -1;
}

std::string BackgroundProcess::Log() const {
  std::ifstream in(log_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry in PATH means the current folder.
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace bront::test
