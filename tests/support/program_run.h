// Running a built program as the board runs it, with its output captured.
#ifndef BRONT_TESTS_SUPPORT_PROGRAM_RUN_H_
#define BRONT_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <string>
#include <vector>

namespace bront::test {

struct RunResult {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;     // standard output (the local screen)
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;
  std::string input;                     // standard input (closed after it)
  std::string cwd;                       // host folder to run in (default: current)
  std::vector<std::string> environment;  // NAME=VALUE, added to the inherited ones (ChildEnvironment)
  int timeout_seconds = 60;
  // Run as a user without root's rights (plain_user.h); the folders it
  // works in must be that user's (GiveToPlainUser).
  bool as_plain_user = false;
};

// The full path of a built program: $BRONT_BIN/name.
std::string ProgramPath(const std::string& name);

// The environment a program under test gets: the inherited one without the
// board's own settings the sysop running the tests may have made (drive table,
// ports, BRONT_ENV, retry pause, fault hook, NO_COLOR) and without any
// variable `given` sets, then `given`. A test board never meets the sysop's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& given);

// The argument and environment arrays for execve: the program's path and
// `args`, ChildEnvironment(environment).
class ExecArguments {
 public:
  ExecArguments(const std::string& name, const std::vector<std::string>& args,
                const std::vector<std::string>& environment);
  ExecArguments(const ExecArguments&) = delete;  // the arrays point into the strings
  ExecArguments& operator=(const ExecArguments&) = delete;
  const std::string& path() const { return texts_.front(); }
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> texts_;  // the path, the arguments
  std::vector<std::string> environment_;
  std::vector<char*> argv_, envp_;
};
RunResult RunProgram(const std::string& name, const RunOptions& options);

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_PROGRAM_RUN_H_
