/*
 * Runs PrintCoded against a real Console whose screen and COM1 are held in memory, then compares
 * the bytes the caller got and the cells drawn locally with what is expected. Two tables check
 * AttrToAnsi and VisibleLength on their own. A test first scripts keys, caller input or carrier
 * loss on its Bench, then prints, then reads the bytes through Sent(), which flushes the console
 * before looking at the line.
 */
#include "display/output_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/memory_port.h"
#include "display/memory_renderer.h"
#include "display/testing_records.h"
#include "display/screen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

using namespace fixtures;

constexpr int kPort = 1;

// A console on a memory screen whose COM1 is a memory line.
struct Bench {
  // The raw pointers are taken before ownership moves into the console and are valid as long as it
  // lives. The port factory captures this, so a Bench must stay where it was built.
  explicit Bench(std::string keys = {}) {
    auto keyboard_owned = std::make_unique<ScriptedKeyboard>(keys);
    keyboard = keyboard_owned.get();
    auto renderer_owned = std::make_unique<MemoryRenderer>();
    renderer = renderer_owned.get();
    console = std::make_unique<Console>(std::move(renderer_owned), std::move(keyboard_owned),
                                        [this](int) { return std::make_unique<MemorySerialPort>(line); });
    console->OpenPort(kPort);
    engine = std::make_unique<OutputEngine>(*console, clock);
  }
  Screen& screen() { return console->screen(); }
  // What the caller got, everything collected written first.
  const std::string& Sent() {
    console->Flush();
    return line->sent;
  }

  // Shared with the port the factory makes, so a test can script the caller's side and read what
  // was sent.
  std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
  FixedClock clock{LocalDateTime{2024, 3, 7, 14, 5, 9}};
  ScriptedKeyboard* keyboard = nullptr;
  MemoryRenderer* renderer = nullptr;
  std::unique_ptr<Console> console;
  // Declared last, so it is destroyed before the console it was built on.
  std::unique_ptr<OutputEngine> engine;
};

TagUser UserWithColours(bool ansi) {
  TagUser u;
  PutString(u, 37, "JOHN SMITH");
  if (ansi) PutBytes(u, 513, {0, 0, 0x01});  // option 16
  // Set 0 must never be used: fill it with 0x4F.
  for (int d = 0; d < 10; ++d) u.bytes[549 + d] = 0x4F;
  // Colour d of set 1 is byte 559 + d: colour 4 is 0x0C, colour 9 is 0x9F.
  PutBytes(u, 559, {0x07, 0x1E, 0x02, 0x0B, 0x0C, 0x0D, 0x70, 0x07, 0x08, 0x9F});
  return u;
}

// PC attributes and ANSI number colours with the red and blue bits swapped. 0x1E is foreground 6
// with the bright bit on background 1, which gives 1;33 and 44; bit 7 adds 5 for blink. Bit 8 is
// ignored, so 0x10F comes out as bright white on black.
TEST(AttrToAnsi, Table) {
  struct Case {
    int16_t attribute;
    const char* sequence;
  };
  const Case cases[] = {
      {0x00, "\x1b[0;30;40m"},   {0x07, "\x1b[0;37;40m"},   {0x1E, "\x1b[0;1;33;44m"},
      {0x0C, "\x1b[0;1;31;40m"}, {0x01, "\x1b[0;34;40m"},   {0x04, "\x1b[0;31;40m"},
      {0x70, "\x1b[0;30;47m"},   {0x2A, "\x1b[0;1;32;42m"}, {0x3B, "\x1b[0;1;36;46m"},
      {0x4D, "\x1b[0;1;35;41m"}, {0x56, "\x1b[0;33;45m"},   {0x6F, "\x1b[0;1;37;43m"},
      {0x8E, "\x1b[0;5;1;33;40m"}, {0xF1, "\x1b[0;5;34;47m"}, {0x10F, "\x1b[0;1;37;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttrToAnsi(c.attribute), c.sequence) << c.attribute;
}

// The result is no plain count of characters. These values fit the text's size plus one, less
// three for each colour code: "A\x03" "4B" gives 4 + 1 - 3 = 2, and two codes alone give 4 + 1 - 6
// = -1. Empty text therefore gives 1, and negative results are expected.
TEST(VisibleLength, Table) {
  struct Case {
    std::string text;
    int16_t length;
  };
  const std::vector<Case> cases = {
      {"", 1},          {"AB", 3},          {"\x03" "1", 0},     {"\x03" "1\x03" "2", -1},
      {"\x0c", 0},      {"\x13" "B", 0},    {"\x14" "20", 0},    {"\x15R", 0},
      {"\x15Yx", 0},    {"\x15yx", 0},      {"\x15", -1},        {"A\x03" "4B", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleLength(c.text), c.length) << c.text;
}

struct PrintCase {
  const char* name;
  bool ansi;
  // Not a C string, so that the case holding a zero byte keeps its full length of 3.
  std::string text;
  std::string sent;
};

TEST(PrintCoded, BytesToThePort) {
  // Literals are split after some escapes because \x swallows all hex digits that follow:
  // "\x034CD" would be read as a single number.
  const std::vector<PrintCase> cases = {
      {"no colour: code and digit vanish", false, "AB\x03" "4CD", "ABCD"},
      {"colour 4 from set 1", true, "AB\x03" "4CD", "AB\x1b[0;1;31;40mCD"},
      {"byte 4 selects colour 4 too", true, "AB\x03\x04" "CD", "AB\x1b[0;1;31;40mCD"},
      {"byte 0 selects colour 0", true, std::string("\x03\x00" "X", 3), "\x1b[0;37;40mX"},
      {"a letter after the code inserts nothing", true, "A\x03xB", "AB"},
      {"a letter without colour vanishes too", false, "A\x03xB", "AB"},
      {"a code in the last position is dropped", true, "AB\x03", "AB"},
      {"blink colour", true, "\x03" "9!", "\x1b[0;5;1;37;44m!"},
      {"two codes in a row", true, "\x03" "1\x03" "6x", "\x1b[0;1;33;44m\x1b[0;30;47mx"},
      {"form feed is not sent", true, "AB\x0c" "CD", "ABCD"},
      {"macros are expanded first", false, "Hi \x15U!", "Hi John !"},
      {"an empty text sends nothing", true, "", ""},
  };
  for (const PrintCase& c : cases) {
    // A fresh bench per case keeps sent bytes, cursor and colour state from leaking into the next.
    Bench bench;
    bench.engine->PrintCoded(c.text, UserWithColours(c.ansi), TagStatus{}, kPort);
    EXPECT_EQ(bench.Sent(), c.sent) << c.name;
  }
}

// B was printed before the code and keeps 0x07; C and D get 0x0C, colour 4 of set 1.
TEST(PrintCoded, ColoursReachTheLocalScreen) {
  Bench bench;
  bench.engine->PrintCoded("AB\x03" "4CD", UserWithColours(true), TagStatus{}, kPort);
  EXPECT_EQ(bench.screen().RowText(0).substr(0, 4), "ABCD");
  EXPECT_EQ(bench.screen().At(1, 0).attribute, 0x07);
  EXPECT_EQ(bench.screen().At(2, 0).attribute, 0x0C);
  EXPECT_EQ(bench.screen().At(3, 0).attribute, 0x0C);
  EXPECT_TRUE(bench.console->ansi_enabled());
}

// The escape character takes a cell like any other, so the sequence and the X fill five cells and
// nothing is cleared.
TEST(PrintCoded, WithoutAnsiColourSequencesAreShownNotInterpreted) {
  Bench bench;
  bench.engine->PrintCoded("\x1b[2JX", UserWithColours(false), TagStatus{}, kPort);
  EXPECT_FALSE(bench.console->ansi_enabled());
  EXPECT_EQ(bench.screen().RowText(0).substr(0, 5), "\x1b[2JX");
  EXPECT_EQ(bench.Sent(), "\x1b[2JX");
}

// COM1 is open here, so the empty result comes from the port argument and not from a missing port.
TEST(PrintCoded, PortZeroIsLocalOnly) {
  Bench bench;
  bench.engine->PrintCoded("Hello\x03" "1", UserWithColours(true), TagStatus{}, 0);
  EXPECT_EQ(bench.Sent(), "");
  EXPECT_EQ(bench.screen().RowText(0).substr(0, 5), "Hello");
}

// Text on two rows shows that the whole screen is blanked and that CD starts again at the top
// left.
TEST(PrintCoded, FormFeedClearsTheLocalScreen) {
  Bench bench;
  bench.engine->PrintCoded("AB\r\nxy\x0c" "CD", UserWithColours(false), TagStatus{}, kPort);
  EXPECT_EQ(bench.screen().RowText(0).substr(0, 3), "CD ");
  EXPECT_EQ(bench.screen().RowText(1).substr(0, 2), "  ");
  EXPECT_EQ(bench.renderer->clears(), 1);
}

TEST(PrintCoded, CarrierLostMidTextStillShowsLocally) {
  Bench bench;
  bench.line->drop_carrier_after_sent = 2;
  bench.engine->PrintCoded("ABCD", UserWithColours(false), TagStatus{}, kPort);
  EXPECT_EQ(bench.Sent(), "AB");
  EXPECT_EQ(bench.screen().RowText(0).substr(0, 4), "ABCD");
}

TEST(PrintCoded, PauseShowsThePromptWaitsAndWipes) {
  Bench bench("k");
  bench.engine->PrintCoded("A\x10" "B", UserWithColours(false), TagStatus{}, kPort);
  // CR LF, the prompt without colours, the key's echo, then one backspace per
  // column: the cursor stood in column 23 after 22 characters.
  std::string expected = "A\r\n]-=(Press Any Key)=-[k" + std::string(23, '\b') + "B";
  EXPECT_EQ(bench.Sent(), expected);
  EXPECT_EQ(bench.keyboard->keys_left(), 0u);
  EXPECT_EQ(bench.screen().RowText(1), std::string(80, ' '));
  // The 23rd backspace went to the right column of the row above; B follows it.
  EXPECT_EQ(bench.screen().At(79, 0).character, 'B');
}

// Without an echo the 21 prompt characters leave the cursor in column 22, hence 22 backspaces.
TEST(PrintCoded, PauseWithEnterEchoesNothing) {
  Bench bench("\r");
  bench.engine->PrintCoded("\x10", UserWithColours(false), TagStatus{}, kPort);
  EXPECT_EQ(bench.Sent(), "\r\n]-=(Press Any Key)=-[" + std::string(22, '\b'));
}

// The colour sequence takes up no column: "Sysop>" is 6 characters, so the cursor stands in column
// 7 and 7 backspaces follow.
TEST(PrintCoded, PausePromptIsCodedText) {
  Bench bench("\r");
  bench.engine->pause_prompt = "\x03" "1\x15J>";
  TagUser user = UserWithColours(true);
  PutString(user, 0, "SYSOP");
  bench.engine->PrintCoded("\x10", user, TagStatus{}, kPort);
  EXPECT_EQ(bench.Sent(), "\r\n\x1b[0;1;33;44mSysop>" + std::string(7, '\b'));
}

// The keyboard script is empty, so the key can only come from the line; it is echoed and wiped
// like a local one.
TEST(PrintCoded, PauseTakesTheCallersKey) {
  Bench bench;
  bench.line->typed = "z";
  bench.engine->PrintCoded("\x10", UserWithColours(false), TagStatus{}, kPort);
  EXPECT_EQ(bench.Sent(), "\r\n]-=(Press Any Key)=-[z" + std::string(23, '\b'));
}

// With no scripted keys and the port closed, no key can arrive, so the wait has to end by throwing
// instead of lasting forever.
TEST(PrintCoded, PauseIntoEndedInputEndsAsCtrlBreak) {
  Bench bench;
  bench.console->ClosePort(kPort);
  try {
    bench.engine->PrintCoded("\x10", UserWithColours(false), TagStatus{}, kPort);
    FAIL() << "no ProgramExit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, kCtrlBreakExitCode);
  }
}

TEST(PrintCoded, TheTailPastTheCutOffIsLost) {
  // 252 characters: the colour sequence inserted after the first code pushes
  // the second code and "ZZ" past 255.
  std::string text = "\x03" "0" + std::string(246, 'a') + "\x03" "2ZZ";
  ASSERT_EQ(text.size(), 252u);
  Bench with_colour;
  with_colour.engine->PrintCoded(text, UserWithColours(true), TagStatus{}, kPort);
  // The code and its digit still count towards the 255 although they are not sent: 2 + 10 for the
  // sequence + 243 = 255.
  EXPECT_EQ(with_colour.Sent(), "\x1b[0;37;40m" + std::string(243, 'a'));

  Bench without_colour;
  without_colour.engine->PrintCoded(text, UserWithColours(false), TagStatus{}, kPort);
  EXPECT_EQ(without_colour.Sent(), std::string(246, 'a') + "ZZ");
}

// The text mixes a colour code with macros, and the whole record is compared with a copy taken
// before the call.
TEST(PrintCoded, TheCallersRecordsAreNotChanged) {
  Bench bench;
  TagUser user = UserWithColours(true);
  TagUser copy = user;
  bench.engine->PrintCoded("\x03" "1\x15R\x13" "D", user, TagStatus{}, kPort);
  EXPECT_TRUE(user == copy);
}

}  // namespace
}  // namespace bront
