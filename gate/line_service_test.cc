/*
 * Runs a LineService against real loopback sockets, with each test playing the telnet caller, the
 * board's DOSBox and, where the line is lent, brontel. In the modem tests the fake modem listens
 * before the service opens, Call connects a caller, and Answer has to take the gate's call before
 * modem.line can be used. A lent line goes through Begin, and End gives the node back. The service
 * logs from its own thread, so the fixture keeps the log under a mutex. What should arrive is
 * compared byte for byte where order or leakage matters, and the helpers that poll give up after a
 * bounded time.
 */
#include "gate/line_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gate/line_sockets.h"
#include "platform/serial_port.h"
#include "platform/testing_far_end.h"

namespace bront {
namespace {

using std::chrono::milliseconds;

// Bytes read from `fd` until `wanted` has come (or five seconds of silence).
std::string ReadUntil(int fd, const std::string& wanted) {
  return testing::ReadFarEndUntil(fd, [&](const std::string& got) { return got.find(wanted) != std::string::npos; });
}

// Whatever comes within `ms` (the proof that nothing came).
std::string ReadFor(int fd, int ms) {
  // A far end that closes ends the wait early, with what had come until then.
  std::string got;
  const auto end = std::chrono::steady_clock::now() + milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// True when the far end of `fd` closes within five seconds.
bool SeesEnd(int fd) {
  // In silence 250 rounds of 20 ms make the five seconds. Bytes that still arrive are thrown away,
  // so whatever a test wants to check has to be read before this is called. A read error counts as
  // an end too.
  for (int i = 0; i < 250; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buffer[512];
      if (read(fd, buffer, sizeof buffer) <= 0) return true;
    }
  }
  return false;
}

// MSG_NOSIGNAL turns a closed far end into a failed check, where SIGPIPE would kill the whole test
// program. A failed ASSERT leaves this helper only; the calling test goes on.
void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// The connect succeeds as soon as the kernel has queued the connection, so a returned descriptor
// does not yet mean that the service has accepted the caller or given it a node.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// The caller's view of a telnet stream: the gate's 3-byte option offers
// dropped, IAC IAC read as one 0xFF.
std::string TelnetData(const std::string& wire) {
  // An IAC before anything but another IAC is skipped with the two bytes after it: i += 2 and the
  // loop's own ++i. So FF FB 01 'h' gives "h", and "hi" FF FF "!" gives "hi", one FF and "!".
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] != '\xff') {
      data += wire[i];
    } else if (i + 1 < wire.size() && wire[i + 1] == '\xff') {
      data += '\xff';
      ++i;
    } else {
      i += 2;
    }
  }
  return data;
}

// A node's DOSBox modem: listens on the loopback; the gate dials it for a call.
struct FakeModem {
  // Port 0 lets the kernel pick a free port for each modem. The socket listens from here on, so
  // the gate's connect succeeds even before Answer is called; the call waits in the backlog.
  FakeModem() {
    std::string error;
    listen_fd = ListenTcp(0, true, &error);
    port = BoundPort(listen_fd);
  }
  ~FakeModem() {
    CloseDescriptor(&line);
    CloseDescriptor(&listen_fd);
  }
  // The gate's call, once it has come.
  bool Answer() {
    // The wait is needed because the gate dials from its own thread, some time after the caller
    // connected. `line` is overwritten, so an earlier call's descriptor has to be closed first.
    pollfd p{listen_fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    std::string peer;
    line = AcceptConnection(listen_fd, &peer);
    return line >= 0;
  }
  int listen_fd = -1;
  int port = 0;
  int line = -1;
};

class LineServiceTest : public ::testing::Test {
 protected:
  // Nodes 1..count, each on a modem of its own.
  void StartService(int count, int max_callers = 0) {
    LineServiceOptions options;
    options.max_callers = max_callers;
    for (int i = 0; i < count; ++i) {
      // The modem must exist first, since its kernel-picked port goes into the options. Nodes
      // count from 1 and modems_ from 0: node 2 is modems_[1].
      modems_.push_back(std::make_unique<FakeModem>());
      options.nodes.push_back({i + 1, modems_.back()->port, NodeLine::Kind::kModem});
    }
    StartWith(options);
  }
  void StartWith(const LineServiceOptions& options) {
    // Runs on the service's thread while the test reads log_ on its own, hence the lock.
    service_ = std::make_unique<LineService>(options, [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(service_->Open(&error)) << error;
    service_->Start();
  }
  void TearDown() override {
    // The service has to end first. Members are destroyed in reverse order, so log_ and log_mutex_
    // would go before service_, and a line logged while the service stops would use them after
    // their end.
    service_.reset();
    for (int fd : callers_) close(fd);
  }
  // The descriptor belongs to callers_, and TearDown closes it. A test that closes it itself must
  // also take it out of callers_, or it is closed twice.
  int Call() {
    callers_.push_back(Connect(service_->telnet_port()));
    return callers_.back();
  }
  // The log lines so far, once `count` of them have come (or after 5 s).
  std::vector<std::string> LogLines(size_t count) {
    // The inner block drops the lock before the sleep, so that the service can log meanwhile.
    // After five seconds the result may be shorter than `count`, which is why the tests check its
    // size before indexing.
    for (int i = 0; i < 250; ++i) {
      {
        std::lock_guard lock(log_mutex_);
        if (log_.size() >= count) return log_;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  std::vector<std::unique_ptr<FakeModem>> modems_;
  std::unique_ptr<LineService> service_;
  std::vector<int> callers_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(LineServiceTest, RelaysBothWaysWithIacHandled) {
  StartService(1);
  int caller = Call();
  FakeModem& modem = *modems_[0];
  ASSERT_TRUE(modem.Answer());
  // Towards the board the doubled IAC is one data byte: five bytes are sent and four expected.
  Send(caller, std::string("AT\xff\xffX", 5));
  EXPECT_EQ(ReadUntil(modem.line, "X"), std::string("AT\xffX", 4));
  Send(modem.line, std::string("hi\xff!", 4));
  const std::string wire = ReadUntil(caller, "!");
  // Towards the caller the 0xFF has to be doubled. The raw bytes are searched, not compared whole,
  // because option offers may stand before them.
  EXPECT_NE(wire.find(std::string("hi\xff\xff!", 5)), std::string::npos);
  EXPECT_EQ(TelnetData(wire), std::string("hi\xff!", 4));
}

// While brontel has the line: the caller's keys reach it and not the board,
// the board's output waits, and comes after brontel's once the line is back.
TEST_F(LineServiceTest, LentLineGoesToBrontelAndTheBoardWaits) {
  StartService(1);
  int caller = Call();
  FakeModem& modem = *modems_[0];
  ASSERT_TRUE(modem.Answer());
  Send(modem.line, "before|");
  // Once this has come, the call is set up and no earlier board output is left to mix with what
  // follows.
  EXPECT_EQ(TelnetData(ReadUntil(caller, "|")), "before|");

  std::optional<std::string> device = service_->Begin(1, 1);
  ASSERT_TRUE(device.has_value());
  std::unique_ptr<TerminalSerialPort> port = TerminalSerialPort::TakeOver(*device);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->CarrierPresent());
  Send(modem.line, "held|");  // the board's output still on its way
  Send(caller, "Y");
  EXPECT_EQ(port->GetByte(5000), 'Y');
  port->Write("banner\r\n");
  EXPECT_EQ(TelnetData(ReadUntil(caller, "banner\r\n")), "banner\r\n");
  // "held|" was sent before the caller's key, so 200 ms of silence after the banner shows that it
  // is being kept back and is not merely late.
  EXPECT_EQ(ReadFor(caller, 200), "") << "the board's output reached the caller during brontel";
  port->Write("last words");
  port->Release();
  service_->End(1);

  // The exact string fixes the order: what brontel wrote just before giving the line back comes
  // first, then the board's held output.
  EXPECT_EQ(TelnetData(ReadUntil(caller, "held|")), "last wordsheld|");
  Send(caller, "after");
  // Equality matters here: had the earlier key leaked to the board, this would read "Yafter".
  EXPECT_EQ(ReadUntil(modem.line, "after"), "after") << "the caller's key for brontel reached the board";
  Send(modem.line, "again|");
  EXPECT_EQ(TelnetData(ReadUntil(caller, "|")), "again|");
}

TEST_F(LineServiceTest, CallerHangingUpDuringBrontelDropsCarrierOnBothSides) {
  StartService(1);
  int caller = Call();
  FakeModem& modem = *modems_[0];
  ASSERT_TRUE(modem.Answer());
  std::optional<std::string> device = service_->Begin(1, 1);
  ASSERT_TRUE(device.has_value());
  std::unique_ptr<TerminalSerialPort> port = TerminalSerialPort::TakeOver(*device);
  ASSERT_NE(port, nullptr);
  Send(caller, "abc");
  // Only one of the three bytes is read, yet the log below reports 3 bytes in: it counts what the
  // caller sent, not what brontel took.
  EXPECT_EQ(port->GetByte(5000), 'a');

  close(caller);
  // The caller is closed already; TearDown must not close that descriptor number again.
  callers_.clear();
  EXPECT_TRUE(SeesEnd(modem.line)) << "DOSBox kept its carrier";
  // The hang-up reaches brontel's side through the service's thread, so carrier is polled for up
  // to five seconds instead of being checked once.
  bool carrier = true;
  for (int i = 0; i < 250 && carrier; ++i) {
    carrier = port->CarrierPresent();
    if (carrier) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_FALSE(carrier) << "brontel kept its carrier";
  port->Write("into the void");  // brontel goes on writing: nothing breaks
  port->Release();
  std::vector<std::string> log = LogLines(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("line: node 1, caller 127.0.0.1:"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find(", 3 bytes in, 0 bytes out, "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("caller hung up"), std::string::npos) << log[0];

  // The node stays taken until brontel has ended, then serves the next caller.
  int early = Call();
  EXPECT_NE(ReadUntil(early, "busy").find("All lines are busy"), std::string::npos);
  service_->End(1);
  int next = Call();
  // Answer overwrites `line`, so the ended call's descriptor is closed before the next call is
  // taken.
  CloseDescriptor(&modem.line);
  ASSERT_TRUE(modem.Answer());
  Send(next, "hello");
  EXPECT_EQ(ReadUntil(modem.line, "hello"), "hello");
}

TEST_F(LineServiceTest, BeginGivesNothingWithoutACaller) {
  StartService(1);
  // The node exists but has no caller, so there is no line to lend; the result is the same as for
  // an unknown node.
  EXPECT_EQ(service_->Begin(1, 1), std::nullopt);
  EXPECT_EQ(service_->Begin(2, 1), std::nullopt);  // no such node
  service_->End(1);                                // nothing lent: nothing happens
  service_->End(2);
}

TEST_F(LineServiceTest, BoardHangingUpEndsTheCall) {
  StartService(1);
  int caller = Call();
  FakeModem& modem = *modems_[0];
  ASSERT_TRUE(modem.Answer());
  Send(caller, "hi");
  // Waiting for "hi" at the board makes sure both bytes have been relayed before the line closes,
  // as the log must show 2 bytes in.
  EXPECT_EQ(ReadUntil(modem.line, "hi"), "hi");
  Send(modem.line, "bye|");
  CloseDescriptor(&modem.line);
  // The data and the close can reach the gate together, so this checks that the last bytes are
  // passed on before the call ends. The 4 bytes out in the log are "bye|" alone, without option
  // offers.
  const std::string wire = ReadUntil(caller, "bye|");
  EXPECT_EQ(TelnetData(wire), "bye|");
  EXPECT_TRUE(SeesEnd(caller));
  std::vector<std::string> log = LogLines(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(", 2 bytes in, 4 bytes out, "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("board hung up"), std::string::npos) << log[0];
}

// Each caller reaches the line of its own node only.
TEST_F(LineServiceTest, CallersStayOnTheirOwnNodes) {
  StartService(2);
  int first = Call();
  // Answering before the second call ties the first caller to node 1 and the second to node 2.
  ASSERT_TRUE(modems_[0]->Answer());
  int second = Call();
  ASSERT_TRUE(modems_[1]->Answer());
  Send(first, "one");
  Send(second, "two");
  EXPECT_EQ(ReadUntil(modems_[0]->line, "one"), "one");
  EXPECT_EQ(ReadUntil(modems_[1]->line, "two"), "two");
  Send(modems_[1]->line, "for two|");
  Send(modems_[0]->line, "for one|");
  EXPECT_EQ(TelnetData(ReadUntil(first, "|")), "for one|");
  EXPECT_EQ(TelnetData(ReadUntil(second, "|")), "for two|");
  // Lending node 2's line leaves node 1's caller on the board.
  std::optional<std::string> device = service_->Begin(2, 1);
  ASSERT_TRUE(device.has_value());
  Send(first, "still");
  EXPECT_EQ(ReadUntil(modems_[0]->line, "still"), "still");
  service_->End(2);
}

TEST_F(LineServiceTest, CallersBeyondTheLimitOrTheNodesAreTurnedAway) {
  struct Case {
    const char* what;
    int nodes;
    int max_callers;
    const char* logged;
  };
  // The rows part the two reasons: with one node and a limit of 2 the limit still has room but no
  // node is left; with two nodes and a limit of 1 node 2 is free and the caller is refused all the
  // same.
  const Case cases[] = {
      {"every node taken", 1, 2, "no node free"},
      {"the limit reached", 2, 1, "the limit of callers at once (1) is reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous round's service is already gone, so log_ can be cleared without the lock, and
    // modems_[0] becomes this round's first modem.
    modems_.clear();
    log_.clear();
    StartService(c.nodes, c.max_callers);
    Call();
    ASSERT_TRUE(modems_[0]->Answer());
    int late = Call();
    EXPECT_NE(ReadUntil(late, "later.").find("All lines are busy"), std::string::npos);
    EXPECT_TRUE(SeesEnd(late));
    std::vector<std::string> log = LogLines(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("turned away: " + std::string(c.logged)), std::string::npos) << log[0];
    service_.reset();
  }
}

// A nullmodem node is free only while its DOSBox is connected to the gate.
TEST_F(LineServiceTest, NullModemNodeServesWhileDosboxIsConnected) {
  LineServiceOptions options;
  options.nodes.push_back({1, 0, NodeLine::Kind::kNullModem});
  StartWith(options);
  // No DOSBox is connected yet, so the only node cannot take this caller.
  int turned_away = Call();
  EXPECT_NE(ReadUntil(turned_away, "later.").find("All lines are busy"), std::string::npos);

  int dosbox = Connect(service_->nullmodem_port(1));
  int second_dosbox = Connect(service_->nullmodem_port(1));
  EXPECT_TRUE(SeesEnd(second_dosbox)) << "a second line for one node was kept";
  close(second_dosbox);
  Send(dosbox, "ATZ\r");  // to nobody: no caller yet
  // Gives the gate time to read and drop the "ATZ". The exact "out|" below would show it if it had
  // been kept for the caller.
  std::this_thread::sleep_for(milliseconds(100));
  int caller = Call();
  std::this_thread::sleep_for(milliseconds(100));
  Send(caller, "in");
  EXPECT_EQ(ReadUntil(dosbox, "in"), "in");
  Send(dosbox, "out|");
  EXPECT_EQ(TelnetData(ReadUntil(caller, "|")), "out|");
  close(caller);
  // `caller` is the last one added, so this removes just the descriptor closed above; the caller
  // turned away stays for TearDown.
  callers_.pop_back();
  EXPECT_TRUE(SeesEnd(dosbox));
  close(dosbox);
}

TEST(ParseNodeLine, Forms) {
  struct Case {
    const char* text;
    bool valid;
    int node;
    int port;
    NodeLine::Kind kind;
  };
  // 65536 is one past the highest port, and "1:50x1" starts with digits but does not end with
  // them. The refused rows' numbers and kind are never compared; for them only the error is
  // checked, which has to quote the text.
  const Case cases[] = {
      {"1:5001", true, 1, 5001, NodeLine::Kind::kModem},
      {"2:5002:modem", true, 2, 5002, NodeLine::Kind::kModem},
      {"3:5003:nullmodem", true, 3, 5003, NodeLine::Kind::kNullModem},
      {"1", false, 0, 0, {}},
      {"1:", false, 0, 0, {}},
      {":5001", false, 0, 0, {}},
      {"0:5001", false, 0, 0, {}},
      {"1:65536", false, 0, 0, {}},
      {"1:5001:serial", false, 0, 0, {}},
      {"1:50x1", false, 0, 0, {}},
      {"x:5001", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<NodeLine> line = ParseNodeLine(c.text, &error);
    ASSERT_EQ(line.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(line->node, c.node);
    EXPECT_EQ(line->port, c.port);
    EXPECT_EQ(line->kind, c.kind);
  }
}

}  // namespace
}  // namespace bront
