/*
 * Runs the serial port code over pseudo-terminals, so no hardware is needed. The port under test
 * opens the slave side, the test plays the caller on the master side, and a second descriptor on
 * the slave reads the line settings both while the port holds the line and after it has closed.
 * Those settings are compared with a snapshot from before the take-over, and bytes are passed both
 * ways. The last tests cover device names and refused devices without the fixture.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "platform/testing_far_end.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

// A pseudo-terminal whose slave side the test also holds open, set up as a
// board might leave a line: 19200 baud, 7 data bits, even parity, two stop
// bits, hang-up on close, cooked input (a pseudo-terminal keeps only some).
class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenPseudoTerminal(&pty_));
    observer_ = open(pty_.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(observer_, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(observer_, &t), 0);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CSTOPB | HUPCL | CLOCAL | CREAD;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(observer_, TCSANOW, &t), 0);
    // The settings are read back rather than copied from t, because the device may not keep all
    // that was asked; comparisons need what it really holds.
    ASSERT_EQ(tcgetattr(observer_, &before_), 0);
  }
  void TearDown() override {
    if (observer_ >= 0) close(observer_);
    if (pty_.master >= 0) close(pty_.master);
  }
  // Settings belong to the device and not to a descriptor, so observer_ sees what the port changed
  // through its own.
  termios Now() const {
    termios t{};
    tcgetattr(observer_, &t);
    return t;
  }
  std::string ReadFarEnd(size_t expected) { return testing::ReadFarEnd(pty_.master, expected); }
  void WriteFarEnd(const std::string& bytes) { testing::WriteFarEnd(pty_.master, bytes); }

  PseudoTerminal pty_;
  int observer_ = -1;
  termios before_{};
};

// Includes values a cooked line would change or act on, such as 3 (interrupt), 13 (carriage
// return), 17 and 19 (flow control).
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

TEST_F(LineTest, TakeOverKeepsSpeedAndFormatAndMakesTheLineRaw) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  termios t = Now();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  // A pseudo-terminal always keeps 8 bits without parity; whatever it holds is kept.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD), before_.c_cflag & (CSIZE | PARENB | PARODD));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & HUPCL);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(t.c_iflag & (ICRNL | IXON | ISTRIP | INLCR | IGNCR));
  EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST_F(LineTest, ReleaseGivesTheSettingsBackWithoutHangUpOnClose) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  port->Release();
  port->Release();  // a second release does nothing
  termios t = Now();
  EXPECT_EQ(t.c_iflag, before_.c_iflag);
  EXPECT_EQ(t.c_oflag, before_.c_oflag);
  EXPECT_EQ(t.c_lflag, before_.c_lflag);
  EXPECT_EQ(t.c_cflag, before_.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before_));
  EXPECT_EQ(std::memcmp(t.c_cc, before_.c_cc, sizeof t.c_cc), 0);
  // Release set the descriptor to -1, so this is false although the far end is still open.
  EXPECT_FALSE(port->CarrierPresent());
}

TEST_F(LineTest, DestroyingThePortReleasesIt) {
  // The temporary owner is emptied at once, so the destructor has run before Now reads; take-over
  // had cleared ICANON.
  TerminalSerialPort::TakeOver(pty_.slave_path).reset();
  EXPECT_TRUE(Now().c_lflag & ICANON);
}

TEST_F(LineTest, EveryByteArrivesUnchanged) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  std::string all = AllBytes();
  for (char c : all) port->PutByte(static_cast<uint8_t>(c));
  EXPECT_EQ(ReadFarEnd(all.size()), all);
}

TEST_F(LineTest, EveryByteIsReceivedUnchanged) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  std::string all = AllBytes();
  WriteFarEnd(all);
  std::string got;
  for (size_t i = 0; i < all.size(); ++i) {
    // GetByte returns 0 to 255 as an int, so byte 255 stays distinct from the -1 of a timeout.
    int byte = port->GetByte(5000);
    if (byte < 0) break;
    got += static_cast<char>(byte);
  }
  EXPECT_EQ(got, all);
  EXPECT_EQ(port->QueuedCount(), 0);
}

TEST_F(LineTest, QueueCountAndFlush) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  WriteFarEnd("abc");
  ASSERT_TRUE(WaitReadable(port->wait_handle(), -1, 5000));
  int first = port->GetByte(5000);
  EXPECT_EQ(first, 'a');
  // The bytes b and c may be queued later than a, so the count is asked again until it is 2; 100
  // ms with nothing to read ends the loop.
  while (port->QueuedCount() < 2 && WaitReadable(port->wait_handle(), -1, 100)) {
  }
  EXPECT_EQ(port->QueuedCount(), 2);
  port->FlushReceived();
  EXPECT_EQ(port->QueuedCount(), 0);
  EXPECT_EQ(port->GetByte(0), -1);
}

TEST_F(LineTest, CarrierIsTheFarEndBeingOpen) {
  auto port = TerminalSerialPort::TakeOver(pty_.slave_path);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->CarrierPresent());
  close(pty_.master);
  pty_.master = -1;
  // observer_ keeps the slave open, so it is the master's closing that shows here as a hang-up in
  // poll.
  EXPECT_FALSE(port->CarrierPresent());
  port->PutByte('x');  // nobody there: dropped without harm
  EXPECT_EQ(port->GetByte(0), -1);
}

TEST(SerialPort, DevicesThatCannotBeTakenOver) {
  EXPECT_EQ(TerminalSerialPort::TakeOver(""), nullptr);
  EXPECT_EQ(TerminalSerialPort::TakeOver("/nonexistent/ttyS9"), nullptr);
  testing::TempFolder folder;
  std::string plain_file = folder.path() + "/not-a-tty";
  // The file must exist and open, so that the refusal comes from the terminal check and not from
  // open.
  close(open(plain_file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_EQ(TerminalSerialPort::TakeOver(plain_file), nullptr);
}

TEST(SerialPort, DeviceNames) {
  {
    testing::ScopedEnv unset("BRONT_COM2", std::nullopt);
    EXPECT_EQ(ComPortDevice(2), "/dev/ttyS1");
  }
  {
    testing::ScopedEnv set("BRONT_COM3", "/dev/pts/7");
    EXPECT_EQ(ComPortDevice(3), "/dev/pts/7");
  }
  EXPECT_EQ(ComPortDevice(0), "");
  EXPECT_EQ(ComPortDevice(5), "");
}

TEST(SerialPort, TakeOverComPortUsesTheVariable) {
  PseudoTerminal pty;
  ASSERT_TRUE(OpenPseudoTerminal(&pty));
  {
    testing::ScopedEnv set("BRONT_COM1", pty.slave_path);
    auto port = TakeOverComPort(1);
    ASSERT_NE(port, nullptr);
    port->PutByte('!');
    char c = 0;
    // The master is in blocking mode, so read waits for the byte if it is not there yet.
    EXPECT_EQ(read(pty.master, &c, 1), 1);
    EXPECT_EQ(c, '!');
  }
  // Port 5 has an empty device name, which TakeOver refuses before it opens anything.
  EXPECT_EQ(TakeOverComPort(5), nullptr);
  close(pty.master);
}

}  // namespace
}  // namespace bront
