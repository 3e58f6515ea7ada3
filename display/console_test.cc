#include "display/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "display/memory_port.h"
#include "display/memory_renderer.h"
#include "display/screen.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

// The port opener captures this, so a Bench must stay where it was built; tests that need another
// lifetime put it on the heap.
struct Bench {
  explicit Bench(std::string keys = {}, bool open_port = true) {
    auto keyboard_owned = std::make_unique<ScriptedKeyboard>(keys);
    // The raw pointers are taken before ownership moves into the console, so they are valid only
    // as long as the console lives.
    keyboard = keyboard_owned.get();
    auto renderer_owned = std::make_unique<MemoryRenderer>();
    renderer = renderer_owned.get();
    console = std::make_unique<Console>(std::move(renderer_owned), std::move(keyboard_owned),
                                        [this](int port) -> std::unique_ptr<SerialPort> {
                                          // Counts attempts, including the refused one for port 4,
                                          // so a test can tell a port number rejected by the
                                          // console from a failed take-over.
                                          ++opens;
                                          if (port == 4) return nullptr;  // a port that cannot be had
                                          return std::make_unique<MemorySerialPort>(line);
                                        });
    // Tests of OpenPort itself pass false, so that the exit port and the count of opens start at
    // 0.
    if (open_port) console->OpenPort(1);
  }
  // What the caller got, everything collected written first.
  const std::string& Sent() {
    console->Flush();
    return line->sent;
  }
  // Takes a 0-based row, unlike GotoXY, and cuts trailing blanks. On a blank row find_last_not_of
  // gives npos, and npos + 1 wraps to 0, which yields an empty string.
  std::string Row(int row) const {
    std::string text = console->screen().RowText(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Shared with the ports opened here, so what was sent and released can still be read after a
  // port is gone. The console is declared last and is therefore destroyed first, while the line
  // and the counter its opener uses still exist.
  std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
  int opens = 0;
  ScriptedKeyboard* keyboard = nullptr;
  MemoryRenderer* renderer = nullptr;
  std::unique_ptr<Console> console;
};

// Returns -1 when the action ends normally, which cannot be confused with the expected 211.
int ExitCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

// The backspace removes b from the line and moves the cursor back, so c overwrites it on the
// screen as well.
TEST(InputLine, LocalKeysWithBackspace) {
  Bench bench("ab\bc\r");
  EXPECT_EQ(bench.console->InputLine(0, 0), "ac");
  EXPECT_EQ(bench.Row(0), "ac");
  EXPECT_EQ(bench.Sent(), "");  // port 0: nothing to the caller
}

// The caller receives the backspace itself rather than the edited result, and the carriage return
// that ends the line is not echoed.
TEST(InputLine, EchoGoesToTheCallerToo) {
  Bench bench("ab\bc\r");
  EXPECT_EQ(bench.console->InputLine(1, 0), "ac");
  EXPECT_EQ(bench.Sent(), "ab\bc");
}

// The length is checked after each pass, so the line ends without a carriage return and y and z
// stay for the next read.
TEST(InputLine, MaxOneEndsAtTheFirstKey) {
  Bench bench("xyz");
  EXPECT_EQ(bench.console->InputLine(1, 1), "x");
  EXPECT_EQ(bench.keyboard->keys_left(), 2u);
  EXPECT_EQ(bench.Sent(), "x");
}

TEST(InputLine, BackspaceOnAnEmptyLineSendsNothing) {
  Bench bench("\b\b\r");
  EXPECT_EQ(bench.console->InputLine(1, 0), "");
  EXPECT_EQ(bench.Sent(), "");
}

// The explicit length is needed because the string starts with a zero byte. Only 8 and 13 are
// special to InputLine, so the zero is stored like any other byte.
TEST(InputLine, ExtendedKeysAreStoredAsTheyCome) {
  Bench bench(std::string("\0H\r", 3));
  EXPECT_EQ(bench.console->InputLine(1, 0), std::string("\0H", 2));
}

// A limit of 0 does not end the input by itself: the 45 keys past 255 are read and dropped, and
// the carriage return still finishes the line.
TEST(InputLine, NoLimitMeans255) {
  Bench bench(std::string(300, 'x') + "\r");
  std::string line = bench.console->InputLine(1, 0);
  EXPECT_EQ(line, std::string(255, 'x'));
  EXPECT_EQ(bench.Sent().size(), 255u);  // keys beyond the limit are not echoed
}

TEST(InputLine, KeysFromTheCaller) {
  Bench bench;
  bench.line->typed = "hi\b!\r";
  EXPECT_EQ(bench.console->InputLine(1, 0), "h!");
  EXPECT_EQ(bench.Sent(), "hi\b!");
  EXPECT_EQ(bench.Row(0), "h!");
}

// Each pass asks the keyboard before the line, which is why a comes first.
TEST(InputLine, KeysFromBothSides) {
  Bench bench("a");
  bench.line->typed = "b\r";
  EXPECT_EQ(bench.console->InputLine(1, 0), "ab");
}

// Bytes in queued have already arrived and are lost to the flush at the start of InputLine; bytes
// in typed come later and survive it.
TEST(InputLine, TypeAheadIsThrownAwayFirst) {
  Bench bench("old");
  bench.keyboard->set_discards_type_ahead(true);
  bench.line->queued = "junk";
  bench.line->typed = "ok\r";
  EXPECT_EQ(bench.console->InputLine(1, 0), "ok");
  EXPECT_EQ(bench.line->flushes, 1);
}

// There is no carriage return after ab, and port 0 has no caller who could supply one.
TEST(InputLine, EndedInputWithoutACallerIsCtrlBreak) {
  Bench bench("ab");
  EXPECT_EQ(ExitCodeOf([&] { bench.console->InputLine(0, 0); }), kCtrlBreakExitCode);
}

// The keyboard has ended from the start, but the carrier is asked anew on each pass, so the exit
// comes only once the caller is gone.
TEST(InputLine, EndedInputWaitsForTheCallerUntilCarrierDrops) {
  Bench bench;
  bench.line->typed = "ab";
  bench.line->drop_carrier_when_typed_out = true;
  EXPECT_EQ(ExitCodeOf([&] { bench.console->InputLine(1, 0); }), kCtrlBreakExitCode);
  EXPECT_EQ(bench.Sent(), "ab");
}

// The caller's bytes stay unread, and the echo of k is dropped when its block is due, since there
// is no carrier then.
TEST(InputLine, NothingIsReadFromALineWithoutCarrier) {
  Bench bench("k");
  bench.line->carrier = false;
  bench.line->typed = "zz";
  EXPECT_EQ(bench.console->InputLine(1, 1), "k");
  EXPECT_EQ(bench.line->typed, "zz");
  EXPECT_EQ(bench.Sent(), "");
}

// KeyPressed at the end of input just answers false; only waiting for a key ends the program.
TEST(ReadKey, EndOfInputIsCtrlBreak) {
  Bench bench("a");
  EXPECT_EQ(bench.console->ReadKey(), 'a');
  EXPECT_FALSE(bench.console->KeyPressed());
  EXPECT_EQ(ExitCodeOf([&] { bench.console->ReadKey(); }), kCtrlBreakExitCode);
}

TEST(ReadKey, APipeThatEndsIsCtrlBreak) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(write(fds[1], "y\n", 2), 2);
  // With the write end still open the reader would never see the end of input and the last reads
  // would wait.
  close(fds[1]);
  Console console(std::make_unique<MemoryRenderer>(), std::make_unique<StdinKeyboard>(fds[0]));
  EXPECT_EQ(console.ReadKey(), 'y');
  // The newline from the pipe arrives as a carriage return, the byte that ends a line in
  // InputLine.
  EXPECT_EQ(console.ReadKey(), 13);
  EXPECT_EQ(ExitCodeOf([&] { console.ReadKey(); }), kCtrlBreakExitCode);
  EXPECT_EQ(ExitCodeOf([&] { console.InputLine(0, 0); }), kCtrlBreakExitCode);
  close(fds[0]);
}

// Numbers outside 1 to 4 are refused before the opener is called and leave the exit port at 0,
// while text sent to them still appears locally.
TEST(SerialLink, PortNumbers) {
  Bench bench({}, false);
  EXPECT_FALSE(bench.console->OpenPort(5));
  EXPECT_EQ(bench.console->exit_port(), 0);
  EXPECT_FALSE(bench.console->OpenPort(0));
  EXPECT_FALSE(bench.console->OpenPort(-1));
  EXPECT_EQ(bench.opens, 0);
  bench.console->SendText(5, "x");
  EXPECT_TRUE(bench.console->CarrierLost(5));
  EXPECT_FALSE(bench.console->DataWaiting(5));
  EXPECT_EQ(bench.Row(0), "x");

  EXPECT_TRUE(bench.console->OpenPort(2));
  EXPECT_EQ(bench.console->exit_port(), 2);
  EXPECT_TRUE(bench.console->CarrierPresent(2));
  EXPECT_FALSE(bench.console->CarrierLost(2));
  EXPECT_FALSE(bench.console->CarrierPresent(1));
}

// The slot stays empty but the number is kept, so the later release finds nothing to do.
TEST(SerialLink, AFailedTakeOverStillRecordsThePort) {
  Bench bench({}, false);
  EXPECT_FALSE(bench.console->OpenPort(4));
  EXPECT_EQ(bench.console->exit_port(), 4);
  bench.console->SendText(4, "local");
  EXPECT_TRUE(bench.console->CarrierLost(4));
  EXPECT_EQ(bench.Row(0), "local");
  bench.console->ReleaseExitPort();  // nothing to release: no effect
}

TEST(SerialLink, PortZeroIsLocalOnly) {
  Bench bench;
  bench.console->SendText(0, "abc");
  EXPECT_EQ(bench.Sent(), "");
  EXPECT_TRUE(bench.console->CarrierLost(0));
  EXPECT_FALSE(bench.console->CarrierPresent(0));
  EXPECT_EQ(bench.Row(0), "abc");
}

// Escape, backspace and the other control bytes reach the caller raw; only the local copy goes
// through the interpreter.
TEST(SerialLink, BytesPassUnchanged) {
  Bench bench;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  bench.console->SendText(1, all);
  EXPECT_EQ(bench.Sent(), all);
}

// The carrier is asked once per block, so the block is handed over whole and the line itself stops
// after three bytes.
TEST(SerialLink, CarrierDropMidBlockStillShowsLocally) {
  Bench bench;
  bench.line->drop_carrier_after_sent = 3;
  bench.console->SendText(1, "Hello");
  EXPECT_EQ(bench.Sent(), "Hel");
  EXPECT_EQ(bench.Row(0), "Hello");
  EXPECT_TRUE(bench.console->CarrierLost(1));
  // Later text is not written to the line at all; the screen goes on.
  const int writes = bench.line->writes;
  bench.console->SendText(1, " again");
  bench.console->Flush();
  EXPECT_EQ(bench.line->writes, writes);
  EXPECT_EQ(bench.Row(0), "Hello again");
}

TEST(SerialLink, TextIsCollectedAndWrittenAsOneBlock) {
  Bench bench;
  for (int i = 0; i < 50; ++i) bench.console->SendText(1, "x");
  EXPECT_EQ(bench.line->writes, 0);
  EXPECT_EQ(bench.line->sent, "");
  EXPECT_EQ(bench.Sent(), std::string(50, 'x'));
  EXPECT_EQ(bench.line->writes, 1);
  bench.console->Flush();  // nothing collected: nothing written
  EXPECT_EQ(bench.line->writes, 1);
}

// 10000 bytes split into 4096, 4096 and 1808; the last part waits for the flush in Sent.
TEST(SerialLink, AFullBlockIsWrittenWithoutAWait) {
  Bench bench;
  const std::string text(10000, 'y');
  bench.console->SendText(1, text);
  EXPECT_EQ(bench.line->writes, 2);  // two full blocks, the rest still collected
  EXPECT_EQ(bench.line->sent.size(), 8192u);
  EXPECT_EQ(bench.Sent(), text);
  EXPECT_EQ(bench.line->writes, 3);
}

TEST(SerialLink, ClosingThePortWritesWhatWasCollected) {
  Bench bench;
  bench.console->SendText(1, "bye");
  // Reads the line directly afterwards, because Sent would flush and hide a block left behind by
  // ClosePort.
  bench.console->ClosePort(1);
  EXPECT_EQ(bench.line->sent, "bye");
}

TEST(SerialLink, DataWaitingAndFlush) {
  Bench bench;
  bench.line->queued = "xy";
  EXPECT_TRUE(bench.console->DataWaiting(1));
  bench.console->FlushInput(1);
  EXPECT_FALSE(bench.console->DataWaiting(1));
  EXPECT_FALSE(bench.console->DataWaiting(0));
}

// Whether typed-ahead keys are discarded is up to the keyboard; a script fed through a pipe must
// keep its answers.
TEST(SerialLink, FlushInputKeepsScriptedKeysFromAPipe) {
  Bench bench("keep");
  bench.console->FlushInput(0);
  EXPECT_EQ(bench.keyboard->keys_left(), 4u);
  bench.keyboard->set_discards_type_ahead(true);
  bench.console->FlushInput(0);
  EXPECT_EQ(bench.keyboard->keys_left(), 0u);
}

// Closing empties the slot, so later releases find no port, although the exit port number remains.
TEST(SerialLink, ClosePortThenReleaseReleasesOnce) {
  Bench bench;
  bench.console->ClosePort(1);
  EXPECT_EQ(bench.line->releases, 1);
  EXPECT_FALSE(bench.console->CarrierPresent(1));
  EXPECT_EQ(bench.console->exit_port(), 1);  // kept for the shutdown handler
  bench.console->ReleaseExitPort();
  bench.console->ReleaseExitPort();
  EXPECT_EQ(bench.line->releases, 1);
  bench.console->SendText(1, "after");
  EXPECT_EQ(bench.Sent(), "");
}

TEST(SerialLink, DestroyingTheConsoleReleasesThePort) {
  auto bench = std::make_unique<Bench>();
  // This copy keeps the line alive after the bench, and with it the console, is destroyed.
  auto line = bench->line;
  bench.reset();
  EXPECT_EQ(line->releases, 1);
}

TEST(LocalScreen, PrintShowsControlBytesAsCharacters) {
  Bench bench;
  bench.console->Print("\x1b[2J\x0c\x01");
  EXPECT_EQ(bench.Row(0), "\x1b[2J\x0c\x01");
  bench.console->PrintLine("ab\bc");
  // The literal is split because the hex escape would otherwise take in the letters a and c as
  // further digits.
  EXPECT_EQ(bench.Row(0), "\x1b[2J\x0c\x01" "ac");
  EXPECT_EQ(bench.console->screen().cursor_row(), 1);
  EXPECT_EQ(bench.console->CursorColumn(), 1);
  EXPECT_EQ(bench.Sent(), "");
}

TEST(LocalScreen, CursorAndAttribute) {
  Bench bench;
  bench.console->GotoXY(5, 5);
  bench.console->SetTextAttribute(0x1E);
  bench.console->Print("Enter => ");
  // Nine characters from column 5 leave the cursor at column 14.
  EXPECT_EQ(bench.console->CursorColumn(), 14);
  EXPECT_EQ(bench.console->screen().At(4, 4).attribute, 0x1E);
  bench.console->GotoXY(7, 5);
  bench.console->ClearToEndOfLine();
  // Clearing starts at the cursor, column 7, so only the letters in columns 5 and 6 remain.
  EXPECT_EQ(bench.Row(4), "    En");
  bench.console->GotoXY(81, 1);  // outside: ignored
  EXPECT_EQ(bench.console->CursorColumn(), 7);
  bench.console->ClearScreen();
  EXPECT_EQ(bench.Row(4), "");
  EXPECT_EQ(bench.console->CursorColumn(), 1);
  EXPECT_EQ(bench.console->screen().At(0, 0).attribute, 0x1E);
}

// Without a terminal ToneStart returns after its flush, before it rings, and ScreenPause flushes
// without sleeping.
TEST(LocalScreen, TonesAndWaitsOnlyOnATerminal) {
  Bench bench;
  EXPECT_FALSE(bench.console->on_terminal());
  bench.console->ToneStart(2000);
  bench.console->ToneStop();
  bench.console->ScreenPause(60000);  // would hold the test for a minute on a terminal
  EXPECT_EQ(bench.renderer->bells(), 0);
  bench.console->WriteLocal("\a");
  EXPECT_EQ(bench.renderer->bells(), 1);  // the interpreter's own bell still rings
}

TEST(LocalScreen, TheScreenIsDrawnOncePerBlock) {
  Bench bench;
  int before = bench.renderer->presents();
  bench.console->SendText(0, "abc");
  bench.console->WriteLocal("xyz");
  bench.console->Print("p");
  EXPECT_EQ(bench.renderer->presents(), before);
  bench.console->Flush();
  EXPECT_EQ(bench.renderer->presents(), before + 1);
  bench.console->Flush();  // nothing changed: nothing to draw
  EXPECT_EQ(bench.renderer->presents(), before + 1);
  // The bytes are counted after the whole text is on the screen, so 5000 bytes pass the 4096 limit
  // in one step and cause one drawing, not two.
  bench.console->SendText(0, std::string(5000, 'z'));  // a full block is drawn at once
  EXPECT_EQ(bench.renderer->presents(), before + 2);
}

// Every wait, pause and tone first writes what was collected, to the line and
// to the screen: the caller and the sysop see everything before the program waits.
TEST(LocalScreen, WaitsPausesAndTonesWriteWhatWasCollected) {
  struct Case {
    const char* name;
    std::function<void(Console&)> call;
  };
  const Case cases[] = {
      {"ReadKey", [](Console& c) { c.ReadKey(); }},
      {"KeyPressed", [](Console& c) { c.KeyPressed(); }},
      {"InputLine", [](Console& c) { c.InputLine(0, 1); }},
      {"ScreenPause", [](Console& c) { c.ScreenPause(1); }},
      {"ToneStart", [](Console& c) { c.ToneStart(440); }},
  };
  for (const Case& c : cases) {
    // Each case needs its own bench with output still pending, and one key so that ReadKey and
    // InputLine return instead of ending the program.
    Bench bench("k");
    bench.console->SendText(1, "before");
    const int presents = bench.renderer->presents();
    c.call(*bench.console);
    EXPECT_EQ(bench.line->sent.substr(0, 6), "before") << c.name;
    EXPECT_GT(bench.renderer->presents(), presents) << c.name;
  }
}

// With the interpreter on, the sequence moves the cursor five columns right; switched off, its
// bytes are shown as characters, while carriage return and line feed still act.
TEST(LocalScreen, AnsiSwitch) {
  Bench bench;
  EXPECT_TRUE(bench.console->ansi_enabled());
  bench.console->WriteLocal("\x1b[5Cx");
  EXPECT_EQ(bench.Row(0), "     x");
  bench.console->set_ansi_enabled(false);
  bench.console->WriteLocal("\r\n\x1b[5Cx");
  EXPECT_EQ(bench.Row(1), "\x1b[5Cx");
}

}  // namespace
}  // namespace bront
