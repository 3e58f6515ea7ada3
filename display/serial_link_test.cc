// The caller's line through a real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "display/console.h"
#include "display/memory_renderer.h"
#include "display/screen.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"
#include "platform/terminal.h"
#include "platform/testing_far_end.h"

namespace bront {
namespace {

// Local keys from a script; the far end of the line types once the
// type-ahead has been thrown away, so its bytes are not flushed with it.
class KeyboardWithCue : public ScriptedKeyboard {
 public:
  using ScriptedKeyboard::ScriptedKeyboard;
  void DiscardTypeAhead() override {
    ScriptedKeyboard::DiscardTypeAhead();
    if (on_discard) on_discard();
  }
  std::function<void()> on_discard;
};

class LineBench : public ::testing::Test {
 protected:
  void Start(std::string keys = {}) {
    ASSERT_TRUE(OpenPseudoTerminal(&pty_));
    auto keyboard = std::make_unique<KeyboardWithCue>(keys);
    keyboard_ = keyboard.get();
    console_ = std::make_unique<Console>(std::make_unique<MemoryRenderer>(), std::move(keyboard),
                                         [this](int) { return TerminalSerialPort::TakeOver(pty_.slave_path); });
    ASSERT_TRUE(console_->OpenPort(2));
  }
  void TearDown() override {
    console_.reset();
    if (pty_.master >= 0) close(pty_.master);
  }
  std::string FarEndReads(size_t expected) { return testing::ReadFarEnd(pty_.master, expected); }
  void FarEndTypes(const std::string& bytes) { testing::WriteFarEnd(pty_.master, bytes); }
  std::string Row(int row) {
    std::string text = console_->screen().RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  PseudoTerminal pty_;
  KeyboardWithCue* keyboard_ = nullptr;
  std::unique_ptr<Console> console_;
};

TEST_F(LineBench, TheFarEndReceivesExactlyTheBytesSent) {
  Start();
  std::string text = "\x1b[0;1;33;44mHello\r\n\x0c\x08\x7f\xff\x00!";
  text.push_back('\0');
  console_->SendText(2, text);
  console_->Flush();
  EXPECT_EQ(FarEndReads(text.size()), text);
  EXPECT_FALSE(console_->CarrierLost(2));
}

TEST_F(LineBench, AfterTheFarEndClosesOutputGoesOnLocally) {
  Start();
  console_->SendText(2, "one ");
  console_->Flush();
  EXPECT_EQ(FarEndReads(4), "one ");
  close(pty_.master);
  pty_.master = -1;
  EXPECT_TRUE(console_->CarrierLost(2));
  console_->SendText(2, "two");
  console_->Flush();  // a block for a line without carrier is dropped, the screen goes on
  EXPECT_EQ(Row(0), "one two");
}

TEST_F(LineBench, InputLineTakesKeysFromBothSides) {
  Start("a");
  keyboard_->on_discard = [this] { FarEndTypes("cd\bx\r"); };
  EXPECT_EQ(console_->InputLine(2, 0), "acx");
  EXPECT_EQ(FarEndReads(5), "acd\bx");  // every key echoed, the backspace too
  EXPECT_EQ(Row(0), "acx");
}

TEST_F(LineBench, InputLineWaitsForTheCallerWhenTheLocalInputHasEnded) {
  Start();
  keyboard_->on_discard = [this] { FarEndTypes("y"); };
  EXPECT_EQ(console_->InputLine(2, 1), "y");
  EXPECT_EQ(FarEndReads(1), "y");
}

// The far end answers only once it has seen the prompt: the prompt must be
// written out before the program waits for the answer.
TEST_F(LineBench, APromptReachesTheCallerBeforeTheWaitForTheAnswer) {
  Start();
  console_->SendText(2, "Name? ");
  std::string seen;
  std::thread far_end([&] {
    seen = FarEndReads(6);  // gives up after 5 seconds without bytes
    FarEndTypes("Bob\r");
  });
  const std::string answer = console_->InputLine(2, 0);
  far_end.join();
  EXPECT_EQ(seen, "Name? ");
  EXPECT_EQ(answer, "Bob");
  EXPECT_EQ(FarEndReads(3), "Bob");  // the echo too, before InputLine returns
}

TEST_F(LineBench, TypeAheadFromTheCallerIsThrownAway) {
  Start();
  FarEndTypes("old");
  // The bytes must have reached the line before the flush.
  for (int tries = 0; tries < 500 && !console_->DataWaiting(2); ++tries) SleepMilliseconds(10);
  ASSERT_TRUE(console_->DataWaiting(2));
  keyboard_->on_discard = [this] { FarEndTypes("new\r"); };
  EXPECT_EQ(console_->InputLine(2, 0), "new");
}

TEST_F(LineBench, CarrierDropWhileWaitingEndsAsCtrlBreak) {
  Start();
  keyboard_->on_discard = [this] {
    FarEndTypes("q");
    close(pty_.master);
    pty_.master = -1;
  };
  int code = 0;
  try {
    console_->InputLine(2, 0);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, kCtrlBreakExitCode);
}

}  // namespace
}  // namespace bront
