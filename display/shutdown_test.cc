#include "display/shutdown.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "display/console.h"
#include "display/plain_renderer.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"
#include "platform/terminal.h"

namespace bront {
namespace {

struct Ending {
  int exit_code = -1;
  std::string output;
  std::string line;  // what the caller received on COM1
  bool port_given_back = false;
  bool hung = false;  // the child did not end and was killed
};

// What the child's console is made of, when not the plain renderer on
// standard output and the pseudo-terminal taken over as it is.
struct ChildConsole {
  std::function<std::unique_ptr<ScreenRenderer>()> renderer;
  std::function<std::unique_ptr<SerialPort>(std::unique_ptr<SerialPort>)> wrap_port;
};

// A child that writes nothing for this long is taken to hang and is killed,
// so that a hang fails the test instead of stopping the run.
constexpr int kHangMilliseconds = 60000;

// Runs `body` as a program's main line in a child process whose standard
// output is a pipe and whose COM1 is a pseudo-terminal taken over first.
Ending RunProgram(const std::function<int(Console&)>& body, const ChildConsole& setup = {}) {
  Ending ending;
  PseudoTerminal pty;
  EXPECT_TRUE(OpenPseudoTerminal(&pty));
  int observer = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(observer, 0);
  termios cooked{};
  tcgetattr(observer, &cooked);
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_cflag |= HUPCL;
  tcsetattr(observer, TCSANOW, &cooked);
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    int code = 0;
    {
      std::unique_ptr<ScreenRenderer> renderer =
          setup.renderer ? setup.renderer() : std::make_unique<PlainRenderer>(WriteStandardOutput, WriteStandardOutput);
      Console console(std::move(renderer), std::make_unique<ScriptedKeyboard>(), [&](int) {
        std::unique_ptr<SerialPort> port = TerminalSerialPort::TakeOver(pty.slave_path);
        if (port && setup.wrap_port) port = setup.wrap_port(std::move(port));
        return port;
      });
      if (!console.OpenPort(1)) _exit(99);
      code = RunWithShutdownHandler(console, [&] { return body(console); });
    }
    _exit(code);
  }
  close(out[1]);
  char buffer[1024];
  ssize_t n = 0;
  for (;;) {
    pollfd readable{out[0], POLLIN, 0};
    if (poll(&readable, 1, kHangMilliseconds) == 0) {
      ending.hung = true;
      kill(child, SIGKILL);
      break;
    }
    if ((n = read(out[0], buffer, sizeof buffer)) <= 0) break;
    ending.output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ending.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  termios after{};
  tcgetattr(observer, &after);
  ending.port_given_back = (after.c_lflag & ICANON) && (after.c_lflag & ECHO) && !(after.c_cflag & HUPCL);
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  while ((n = read(pty.master, buffer, sizeof buffer)) > 0) ending.line.append(buffer, static_cast<size_t>(n));
  close(observer);
  close(pty.master);
  return ending;
}

const std::string kCtrlBreakReport =
    "\nAbnormal Shut Down Occured... User Pressed CTRL+Break!\nError Code = 211\n";

std::string RunTimeErrorReport(int code, const std::string& address) {
  return "\nAbnormal Shut Down Occured!\nError Code = " + std::to_string(code) + "   Address = " + address + "\n";
}

TEST(Shutdown, NormalEndShowsNothing) {
  Ending ending = RunProgram([](Console& console) {
    console.PrintLine("Done.");
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_EQ(ending.output, "Done.\n");
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, RequestedExitCodesShowNothing) {
  for (int code : {1, 2, 3, 200, 203}) {
    Ending ending = RunProgram([code](Console&) -> int { throw ProgramExit{code}; });
    EXPECT_EQ(ending.exit_code, code);
    EXPECT_EQ(ending.output, "");
    EXPECT_TRUE(ending.port_given_back) << code;
  }
  Ending returned = RunProgram([](Console&) { return 5; });
  EXPECT_EQ(returned.exit_code, 5);
  EXPECT_EQ(returned.output, "");
}

TEST(Shutdown, PortClosedByTheProgramIsReleasedOnceMore) {
  Ending ending = RunProgram([](Console& console) {
    console.ClosePort(1);
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 0);
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, CtrlBreakReport) {
  Ending ending = RunProgram([](Console& console) -> int {
    console.Print("Asking");
    return console.ReadKey();  // the input has ended
  });
  EXPECT_EQ(ending.exit_code, 211);
  EXPECT_EQ(ending.output, "Asking" + kCtrlBreakReport);
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, UnexpectedExceptionIsARunTimeError) {
  Ending ending = RunProgram([](Console& console) -> int {
    console.PrintLine("Working");
    throw std::runtime_error("surprise");
  });
  EXPECT_EQ(ending.exit_code, 217);
  EXPECT_EQ(ending.output, "Working\n" + RunTimeErrorReport(217, "0:0"));
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, OutOfMemoryIsHeapOverflow) {
  Ending ending = RunProgram([](Console&) -> int { throw std::bad_alloc(); });
  EXPECT_EQ(ending.exit_code, 203);
  EXPECT_EQ(ending.output, RunTimeErrorReport(203, "0:0"));
}

TEST(Shutdown, CtrlCEndsAtTheNextConsoleCall) {
  Ending ending = RunProgram([](Console& console) {
    raise(SIGINT);
    console.Print("never shown");
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 211);
  EXPECT_EQ(ending.output, kCtrlBreakReport);
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, CtrlCTwiceEndsAtOnce) {
  Ending ending = RunProgram([](Console&) {
    raise(SIGINT);
    raise(SIGINT);
    for (;;) pause();
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 211);
  EXPECT_EQ(ending.output, kCtrlBreakReport);
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, CtrlCIsCarriedOutEvenWithoutConsoleCalls) {
  Ending ending = RunProgram([](Console&) {
    raise(SIGINT);
    for (;;) pause();  // never reaches the console: the grace time runs out
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 211);
  EXPECT_EQ(ending.output, kCtrlBreakReport);
  EXPECT_TRUE(ending.port_given_back);
}

TEST(Shutdown, TerminateAndHangUpEndQuietly) {
  Ending terminated = RunProgram([](Console& console) {
    raise(SIGTERM);
    console.Print("x");
    return 0;
  });
  EXPECT_EQ(terminated.exit_code, 128 + SIGTERM);
  EXPECT_EQ(terminated.output, "");
  EXPECT_TRUE(terminated.port_given_back);

  Ending hung_up = RunProgram([](Console&) {
    raise(SIGHUP);
    raise(SIGHUP);
    for (;;) pause();
    return 0;
  });
  EXPECT_EQ(hung_up.exit_code, 128 + SIGHUP);
  EXPECT_EQ(hung_up.output, "");
  EXPECT_TRUE(hung_up.port_given_back);
}

// However the program ends, what it sent before reaches the caller and the
// screen: the output collected in blocks is written on every way out.
TEST(Shutdown, EveryEndDeliversWhatWasSentBefore) {
  struct Case {
    const char* name;
    std::function<void(Console&)> end;
    int code;
  };
  const Case cases[] = {
      {"normal end", [](Console&) {}, 0},
      {"refusal", [](Console&) { throw ProgramExit{2}; }, 2},
      {"Ctrl-Break at a key wait", [](Console& console) { console.ReadKey(); }, 211},
      {"Ctrl-C at the next call", [](Console& console) { raise(SIGINT); console.Print("!"); }, 211},
      {"Ctrl-C twice", [](Console&) { raise(SIGINT); raise(SIGINT); for (;;) pause(); }, 211},
      {"SIGTERM", [](Console& console) { raise(SIGTERM); console.Print("!"); }, 128 + SIGTERM},
      {"run-time error", [](Console&) { throw std::runtime_error("surprise"); }, 217},
      {"fatal signal", [](Console&) { raise(SIGSEGV); }, 216},
  };
  for (const Case& c : cases) {
    Ending ending = RunProgram([&](Console& console) {
      console.SendText(1, "to the caller");
      c.end(console);
      return 0;
    });
    EXPECT_EQ(ending.exit_code, c.code) << c.name;
    EXPECT_EQ(ending.line, "to the caller") << c.name;
    EXPECT_EQ(ending.output.substr(0, 13), "to the caller") << c.name;
    EXPECT_TRUE(ending.port_given_back) << c.name;
  }
}

TEST(Shutdown, FatalSignalsAreRunTimeErrors) {
  struct Case {
    int signal_number;
    int code;
  };
  for (Case c : {Case{SIGSEGV, 216}, Case{SIGBUS, 216}, Case{SIGILL, 216}, Case{SIGFPE, 200}}) {
    Ending ending = RunProgram([&](Console& console) {
      console.PrintLine("before");
      raise(c.signal_number);
      return 0;
    });
    EXPECT_EQ(ending.exit_code, c.code) << c.signal_number;
    // A signal sent, not raised by a fault, names no address.
    EXPECT_EQ(ending.output, "before\n" + RunTimeErrorReport(c.code, "0:0")) << c.signal_number;
    EXPECT_TRUE(ending.port_given_back) << c.signal_number;
  }
}

TEST(Shutdown, AbortIsAnUnhandledException) {
  Ending ending = RunProgram([](Console&) -> int { std::abort(); });
  EXPECT_EQ(ending.exit_code, 217);
  EXPECT_EQ(ending.output, RunTimeErrorReport(217, "0:0"));
  EXPECT_TRUE(ending.port_given_back);
}

// A fault as the program's own code makes one: a wild write (the kernel
// raises SIGSEGV at address 1234h:5678h, which a handler cannot block), or a raised
// SIGSEGV where the address sanitizer would take the wild write over.
#if !defined(__SANITIZE_ADDRESS__)
void Fault() {
  volatile int* wild = reinterpret_cast<volatile int*>(uintptr_t{0x12345678});
  *wild = 1;
}
const std::string kFaultAddress = "4660:22136";
#else
void Fault() { raise(SIGSEGV); }
const std::string kFaultAddress = "0:0";
#endif

// A port whose writes fault, as a fault inside the port's code would.
class FaultingPort : public SerialPort {
 public:
  explicit FaultingPort(std::unique_ptr<SerialPort> port) : port_(std::move(port)) {}
  bool CarrierPresent() override { return port_->CarrierPresent(); }
  void PutByte(uint8_t) override { Fault(); }
  void Write(std::string_view) override { Fault(); }
  void WriteAtAbruptEnd(std::string_view bytes) noexcept override { port_->WriteAtAbruptEnd(bytes); }
  int GetByte(int timeout_ms) override { return port_->GetByte(timeout_ms); }
  int QueuedCount() override { return port_->QueuedCount(); }
  void FlushReceived() override { port_->FlushReceived(); }
  void Release() override { port_->Release(); }
  int wait_handle() const override { return port_->wait_handle(); }

 private:
  std::unique_ptr<SerialPort> port_;
};

// A plain renderer that faults when it is shown `fault_at`, in the middle of
// a console operation.
class FaultingRenderer : public PlainRenderer {
 public:
  explicit FaultingRenderer(uint8_t fault_at) : PlainRenderer(WriteStandardOutput, WriteStandardOutput), fault_at_(fault_at) {}
  void CharacterShown(uint8_t character) override {
    if (character == fault_at_) Fault();
    PlainRenderer::CharacterShown(character);
  }

 private:
  uint8_t fault_at_;
};

// A fault inside a console operation ends the program at once with its code
// and report and the port given back; the console's half-updated state is
// not written (nor is its writing, which faulted, tried again).
TEST(Shutdown, AFaultInsideAConsoleOperationEndsAtOnce) {
  ChildConsole faulting_port;
  faulting_port.wrap_port = [](std::unique_ptr<SerialPort> port) -> std::unique_ptr<SerialPort> {
    return std::make_unique<FaultingPort>(std::move(port));
  };
  Ending in_port = RunProgram(
      [](Console& console) {
        console.SendText(1, "to the caller");
        console.Flush();  // the line's block goes to the port, whose write faults
        return 0;
      },
      faulting_port);
  EXPECT_FALSE(in_port.hung);
  EXPECT_EQ(in_port.exit_code, 216);
  EXPECT_EQ(in_port.output, RunTimeErrorReport(216, kFaultAddress));
  EXPECT_EQ(in_port.line, "");
  EXPECT_TRUE(in_port.port_given_back);

  ChildConsole faulting_renderer;
  faulting_renderer.renderer = [] { return std::make_unique<FaultingRenderer>('!'); };
  Ending in_renderer = RunProgram(
      [](Console& console) {
        console.SendText(1, "to the caller");
        console.Print("half!way");
        return 0;
      },
      faulting_renderer);
  EXPECT_FALSE(in_renderer.hung);
  EXPECT_EQ(in_renderer.exit_code, 216);
  EXPECT_EQ(in_renderer.output, RunTimeErrorReport(216, kFaultAddress));
  EXPECT_EQ(in_renderer.line, "");
  EXPECT_TRUE(in_renderer.port_given_back);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Shutdown, AFaultReportsItsAddress) {
  Ending ending = RunProgram([](Console&) {
    volatile int* wild = reinterpret_cast<volatile int*>(uintptr_t{0x12345678});
    *wild = 1;
    return 0;
  });
  EXPECT_EQ(ending.exit_code, 216);
  EXPECT_EQ(ending.output, RunTimeErrorReport(216, "4660:22136"));  // 1234h:5678h
  EXPECT_TRUE(ending.port_given_back);
}
#endif

}  // namespace
}  // namespace bront
