// brontcfg at a terminal: the sysop answers the questions on a
// pseudo-terminal, key by key, after each prompt has appeared.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

// The text a terminal shows, roughly: escape sequences dropped, except that a
// cursor-forward sequence (the renderer's way of skipping blanks) becomes blanks.
std::string VisibleText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end < bytes.size() && bytes[end] == 'C') {
        const std::string count = bytes.substr(i + 2, end - i - 2);
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
      i = end;
    } else {
      ++i;
    }
  }
  return text;
}

// brontcfg started with a pseudo-terminal as its standard input and output.
class TerminalRun {
 public:
  TerminalRun(const test::TestBoard& board, const std::string& cwd) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string program = test::ProgramPath("brontcfg");
    std::vector<std::string> environment = board.Environment();
    environment.push_back("TERM=xterm");
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && exit_code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads the terminal until `text` has appeared (true) or the program ended
  // or 20 seconds passed (false).
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (VisibleText(shown_).find(text, searched_from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome(200)) return false;
    }
    const std::string visible = VisibleText(shown_);
    searched_from_ = visible.find(text, searched_from_) + text.size();
    return true;
  }

  // Keys typed before the program waits for them would be typed ahead, and
  // the questions throw one such key away: like a sysop, the test types only
  // once the program sleeps waiting for the keyboard.
  void Type(const std::string& keys) {
    WaitUntilSleeping();
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until the program ends; its exit code (-1 after 30 seconds).
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      ReadSome(100);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_code_;
      }
    }
    return -1;
  }

  std::string shown() const { return VisibleText(shown_); }

 private:
  void WaitUntilSleeping() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close_paren = line.rfind(')');
      if (close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'S') return;
      usleep(1000);
    }
  }

  // False when the terminal has closed.
  bool ReadSome(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int exit_code_ = -1;
  std::string shown_;
  size_t searched_from_ = 0;
};

TEST(TerminalTest, TheSysopAnswersBothQuestionsAtTheKeyboard) {
  test::TestBoard board;
  fixture::WriteBasicBoard(board);
  TerminalRun run(board, board.Host("QBBS"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Please Enter Path To STATUS.DAT =->")) << run.shown();
  // A wrong key wiped with the terminal's Backspace (DEL), then Enter.
  run.Type("c:\\tax\x7fg\r");
  ASSERT_TRUE(run.WaitFor("Please Enter Path To Your Hudson Message Base =->")) << run.shown();
  run.Type("c:\\qbbs\\msg\r");
  EXPECT_EQ(run.Finish(), 0) << run.shown();
  EXPECT_EQ(fixture::TextAt(board.Read("QBBS\\QUICKCFG.DAT"), 822), "C:\\QBBS\\MSG\\");
}

TEST(TerminalTest, AWrongDirectoryIsReportedAndAskedAgain) {
  test::TestBoard board;
  fixture::WriteBasicBoard(board);
  TerminalRun run(board, board.Host("QBBS"));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Please Enter Path To STATUS.DAT =->")) << run.shown();
  run.Type("c:\\nothere\r");
  ASSERT_TRUE(run.WaitFor("Is an Invalid Directory Please Try Again!")) << run.shown();
  ASSERT_TRUE(run.WaitFor("Please Enter Path To STATUS.DAT =->")) << run.shown();
  run.Type("c:\\tag\r");
  ASSERT_TRUE(run.WaitFor("Please Enter Path To Your Hudson Message Base =->")) << run.shown();
  run.Type("\r");
  ASSERT_TRUE(run.WaitFor("Please Enter Path To Hudson Base And I Know It Ain't BLANK!")) << run.shown();
  ASSERT_TRUE(run.WaitFor("Please Enter Path To Your Hudson Message Base =->")) << run.shown();
  run.Type("c:\\qbbs\\msg\\\r");
  EXPECT_EQ(run.Finish(), 0) << run.shown();
  EXPECT_TRUE(board.Exists("QBBS\\LIMITS.CTL"));
}

}  // namespace
}  // namespace bront
