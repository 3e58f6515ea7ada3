/*
 * Tests the key decoder alone, then the keyboard on a pipe, on a pseudo-terminal and with scripted
 * keys. The test writes bytes at one end while the keyboard reads the other. Only a terminal's
 * bytes pass through the decoder: ESC [ A stays three keys from a pipe but becomes 0, 72 from a
 * terminal. The keyboard does not close its descriptor, so the pipe or fixture that owns it has to
 * outlive the keyboard.
 */
#include "platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace bront {
namespace {

// Takes ints so that characters and scan codes can stand in one list; each must fit in a byte.
std::vector<uint8_t> Keys(std::initializer_list<int> codes) { return std::vector<uint8_t>(codes.begin(), codes.end()); }

struct DecodeCase {
  std::string bytes;
  std::vector<uint8_t> keys;
};

TEST(DecodeTerminalKeys, Table) {
  // These rows are decoded as complete input. The last one gives its length because a plain
  // literal would end at the zero byte.
  const std::vector<DecodeCase> cases = {
      {"ab\r", Keys({'a', 'b', 13})},
      {"\x7f", Keys({8})},
      {"\b", Keys({8})},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", Keys({0, 72, 0, 80, 0, 77, 0, 75})},
      {"\x1bOA\x1bOH\x1bOF", Keys({0, 72, 0, 71, 0, 79})},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", Keys({0, 71, 0, 79, 0, 71, 0, 79})},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Keys({0, 82, 0, 83, 0, 73, 0, 81})},
      {"\x1bOP\x1bOS\x1b[15~\x1b[21~", Keys({0, 59, 0, 62, 0, 63, 0, 68})},
      {"\x1b[1;5A", Keys({0, 72})},       // Ctrl+Up: still Up
      {"\x1b[200~x", Keys({'x'})},        // unknown sequences are dropped
      {"\x1b[24;80Rz", Keys({'z'})},
      {"\x1b", Keys({27})},               // complete: a lone ESC is ESC
      {"\x1bx", Keys({27, 'x'})},
      {"\x1bO", Keys({27, 'O'})},
      {std::string("\x03\x00", 2), Keys({3, 0})},
  };
  for (const DecodeCase& c : cases) {
    std::vector<uint8_t> keys;
    // Dropped sequences count as used too: the cursor report row yields one key but consumes its
    // whole length.
    EXPECT_EQ(DecodeTerminalKeys(c.bytes, true, keys), c.bytes.size()) << c.bytes;
    EXPECT_EQ(keys, c.keys) << c.bytes;
  }
}

TEST(DecodeTerminalKeys, UnfinishedSequencesWaitForMore) {
  for (std::string bytes : {"ab\x1b", "ab\x1b[", "ab\x1b[1;5", "ab\x1bO"}) {
    std::vector<uint8_t> keys;
    // The ESC is at index 2, and decoding stops there without stepping over it, so a caller can
    // keep the tail and append what arrives later.
    EXPECT_EQ(DecodeTerminalKeys(bytes, false, keys), 2u) << bytes;
    EXPECT_EQ(keys, Keys({'a', 'b'})) << bytes;
  }
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseWriter();
    close(fds_[0]);
  }
  int reader() const { return fds_[0]; }
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Closing the write end lets the reader meet the end of input; with it open, ReadKey on an empty
  // pipe goes on waiting. The -1 makes a second call, such as the destructor's, do nothing.
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Stops at the first empty answer, so the input must already have an end or this waits for more.
std::vector<uint8_t> ReadAll(Keyboard& keyboard) {
  std::vector<uint8_t> keys;
  while (std::optional<uint8_t> key = keyboard.ReadKey()) keys.push_back(*key);
  return keys;
}

TEST(StdinKeyboard, BytesOfAPipeAreKeysLineFeedIsEnter) {
  Pipe pipe;
  pipe.Write("ab\ncd\r\nx\r\ry\x1b[A");
  pipe.CloseWriter();
  StdinKeyboard keyboard(pipe.reader());
  EXPECT_FALSE(keyboard.is_terminal());
  // The line feed after "ab" gives 13, the one after a carriage return gives nothing, and two
  // carriage returns give 13 twice.
  EXPECT_EQ(ReadAll(keyboard), Keys({'a', 'b', 13, 'c', 'd', 13, 'x', 13, 13, 'y', 27, '[', 'A'}));
  EXPECT_TRUE(keyboard.InputEnded());
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), std::nullopt);
}

TEST(StdinKeyboard, KeyPressedDoesNotWait) {
  Pipe pipe;
  StdinKeyboard keyboard(pipe.reader());
  EXPECT_FALSE(keyboard.KeyPressed());
  // Nothing is waiting, but the write end is still open, so more could come.
  EXPECT_FALSE(keyboard.InputEnded());
  pipe.Write("k");
  EXPECT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 'k');
  pipe.CloseWriter();
  // This poll meets the end of the pipe and records it, which the next check relies on.
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_TRUE(keyboard.InputEnded());
}

TEST(StdinKeyboard, PipedKeysAreNotThrownAway) {
  Pipe pipe;
  pipe.Write("yes\n");
  pipe.CloseWriter();
  StdinKeyboard keyboard(pipe.reader());
  keyboard.DiscardTypeAhead();
  EXPECT_EQ(ReadAll(keyboard), Keys({'y', 'e', 's', 13}));
}

TEST(StdinKeyboard, WaitReturnsAtTheEndOfInput) {
  Pipe pipe;
  StdinKeyboard keyboard(pipe.reader());
  pipe.CloseWriter();
  keyboard.WaitForKeyOr(-1, -1);  // would wait for ever if the end were missed
  // The wait itself reads nothing; the end is noticed by the read made here.
  EXPECT_TRUE(keyboard.InputEnded());
}

class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenPseudoTerminal(&pty_));
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal. The keyboard's check
    // for a background process then finds no foreground group and raw mode is set.
    slave_ = open(pty_.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  // Runs after the test body, so the keyboard's destructor has already restored the modes through
  // the open slave.
  void TearDown() override {
    close(slave_);
    close(pty_.master);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(pty_.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  termios Now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  PseudoTerminal pty_;
  int slave_ = -1;
  termios before_{};
};

TEST_F(TerminalKeyboardTest, RawWhileInUseRestoredAfter) {
  {
    StdinKeyboard keyboard(slave_);
    EXPECT_TRUE(keyboard.is_terminal());
    termios t = Now();
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(t.c_lflag & ISIG);  // Ctrl-C stays Ctrl-Break
    EXPECT_FALSE(t.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(t.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(t.c_oflag, before_.c_oflag);  // output is left as it was
  }
  // The keyboard went out of scope above, and its destructor put the saved modes back.
  termios t = Now();
  EXPECT_EQ(t.c_lflag, before_.c_lflag);
  EXPECT_EQ(t.c_iflag, before_.c_iflag);
  EXPECT_EQ(t.c_cc[VQUIT], before_.c_cc[VQUIT]);
}

TEST_F(TerminalKeyboardTest, KeysOneByOne) {
  // The keyboard must exist before anything is typed: under a terminal's usual line mode, the
  // carriage return would arrive as a line feed and DEL would erase a character.
  StdinKeyboard keyboard(slave_);
  Type("a\r\x7f\x1b[Ax");
  std::vector<uint8_t> keys;
  // The seven bytes make six keys, as ESC [ A becomes two. A missing key shows up as 255 in the
  // comparison.
  for (int i = 0; i < 6; ++i) keys.push_back(keyboard.ReadKey().value_or(255));
  EXPECT_EQ(keys, Keys({'a', 13, 8, 0, 72, 'x'}));
}

TEST_F(TerminalKeyboardTest, ALoneEscapeIsEscape) {
  StdinKeyboard keyboard(slave_);
  Type("\x1b");
  // The ESC is held back until 30 milliseconds pass with no further byte, then given out as a key.
  EXPECT_EQ(keyboard.ReadKey(), 27);
  Type("q");
  EXPECT_EQ(keyboard.ReadKey(), 'q');
}

TEST_F(TerminalKeyboardTest, TypeAheadIsThrownAway) {
  StdinKeyboard keyboard(slave_);
  Type("old keys");
  // Discarding does not wait for input, so the typed bytes must have reached the slave first.
  ASSERT_TRUE(WaitReadable(slave_, -1, 5000));
  keyboard.DiscardTypeAhead();
  EXPECT_FALSE(keyboard.KeyPressed());
  Type("n");
  EXPECT_EQ(keyboard.ReadKey(), 'n');
}

TEST(ScriptedKeyboard, KeysThenTheEnd) {
  ScriptedKeyboard keyboard("ab");
  keyboard.Add("c");
  EXPECT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(ReadAll(keyboard), Keys({'a', 'b', 'c'}));
  EXPECT_TRUE(keyboard.InputEnded());
  // The end is just an empty queue here, so adding a key makes the keyboard readable again.
  // Discarding keeps that key until the switch is set.
  keyboard.Add("d");
  keyboard.DiscardTypeAhead();
  EXPECT_EQ(keyboard.keys_left(), 1u);
  keyboard.set_discards_type_ahead(true);
  keyboard.DiscardTypeAhead();
  EXPECT_EQ(keyboard.keys_left(), 0u);
}

}  // namespace
}  // namespace bront
