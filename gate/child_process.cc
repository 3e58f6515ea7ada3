/*
 * Runs one child process at a time per object and keeps it as a pid plus a pidfd. Start spawns the
 * program and opens the pidfd; the owner polls that descriptor and then calls Reap, which collects
 * the exit status and clears both fields. Destroying an object, or moving another into it, kills
 * and reaps a child it still holds.
 */
#include "gate/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace bront {
namespace {

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() { KillAndRelease(); }

void ChildProcess::KillAndRelease() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap();
  }
  Release();
}

// The source is left with -1 in both fields, so its destructor neither kills the child nor closes
// the descriptor.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    KillAndRelease();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

void ChildProcess::Release() {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, int folder_fd, std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // File actions run in the child before the exec, so a relative path would be looked up from this
  // folder.
  posix_spawn_file_actions_addfchdir_np(&actions, folder_fd);
  // No keyboard: the gate's own input is no node's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  // A blocked mask and ignored signals both survive an exec, hence the empty mask and the reset to
  // default actions.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv = Pointers(args), envp = Pointers(environment);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    *error = std::strerror(result);
    return false;
  }
  pid_ = pid;
  // glibc 2.36 declares pidfd_open without C linkage for C++: the system call itself.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) {
    *error = std::string("pidfd_open: ") + std::strerror(errno);
    kill(pid_, SIGKILL);
    Reap();
    return false;
  }
  return true;
}

void ChildProcess::Signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

// Needs a held child: with pid_ at -1, waitpid would take any child of the gate.
int ChildProcess::Reap() {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  // Once reaped, the pid may be reused, so it is forgotten before Signal could reach a stranger.
  Release();
  if (got < 0) return -SIGKILL;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -WTERMSIG(status);
}

}  // namespace bront
