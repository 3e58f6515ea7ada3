// pty_run: runs a program with a pseudo-terminal as its standard input,
// output and error (the local screen) and another one named by BRONT_COM1
// (the caller's line), and reads and throws away what comes out of both, as
// a terminal and a caller would. Exits with the program's exit code.
#include <poll.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: pty_run PROGRAM [ARGUMENTS...]\n");
    return 1;
  }
  bront::PseudoTerminal screen;
  bront::PseudoTerminal line;
  if (!bront::OpenPseudoTerminal(&screen) || !bront::OpenPseudoTerminal(&line)) {
    std::perror("pty_run: pseudo-terminal");
    return 2;
  }
  // The line's device side stays open here, so the carrier holds from the start.
  const int held = open(line.slave_path.c_str(), O_RDWR | O_NOCTTY);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setsid();
    const int tty = open(screen.slave_path.c_str(), O_RDWR);
    if (tty < 0) _exit(127);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    setenv("BRONT_COM1", line.slave_path.c_str(), 1);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  char buffer[65536];
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd fds[2] = {{screen.master, POLLIN, 0}, {line.master, POLLIN, 0}};
    const int ready = poll(fds, 2, ended ? 0 : 50);
    bool got = false;
    for (pollfd& p : fds) {
      if (p.revents & POLLIN) {
        if (read(p.fd, buffer, sizeof buffer) > 0) got = true;
      }
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended && (ready <= 0 || !got)) break;
  }
  if (held >= 0) close(held);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
