// time_run: runs a program (no shell) and writes to FIGURES its wall time in
// microseconds, from just before the fork to the moment it is reaped, and its
// peak resident size in KB. The program gets time_run's standard streams,
// folder and environment, so that the shell that starts time_run sets them up
// outside the timed span. Exits with the program's exit code.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: time_run FIGURES PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("time_run: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("time_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("time_run: wait");
    return 2;
  }
  const auto end = std::chrono::steady_clock::now();
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
  std::FILE* figures = std::fopen(argv[1], "w");
  if (figures == nullptr || std::fprintf(figures, "%lld %ld\n", micros, usage.ru_maxrss) < 0 ||
      std::fclose(figures) != 0) {
    std::perror("time_run: figures");
    return 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
