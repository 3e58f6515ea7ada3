/*
 * Prints through a real Console into a PlainRenderer whose sink appends to a string, and checks
 * that string; two more tests check the CP437 glyphs directly. Text reaches the string when its
 * line ends, at a clear, or at Finish. Tests of ended lines can therefore read Output(), while
 * those that leave a line open call Finish() first and then read the string itself.
 */
#include "display/plain_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/cp437.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

struct Bench {
  Bench() {
    console = std::make_unique<Console>(
        std::make_unique<PlainRenderer>([this](std::string_view bytes) { output += bytes; }),
        std::make_unique<ScriptedKeyboard>());
    // The renderer learns the screen (and so the cursor) at the console's first
    // presentation, as after a program's first output.
    console->Print("");
  }
  // What standard output got, everything collected written first.
  std::string& Output() {
    console->Flush();
    return output;
  }
  // Declared before the console, so it is destroyed after it and the sink has a string to append
  // to throughout.
  std::string output;
  std::unique_ptr<Console> console;
};

// The carriage return only moves the cursor; "World" is ended by the line feed that arrives in a
// later print.
TEST(PlainRenderer, CharactersInOrderLineFeedsEndLines) {
  Bench bench;
  bench.console->PrintLine("Hello");
  bench.console->Print("World\r");
  bench.console->Print("\n");
  EXPECT_EQ(bench.Output(), "Hello\nWorld\n");
}

// The clear writes "Red " without a line end, and the move to row 10 then supplies it. The nine
// columns skipped before "There" were never written, so they do not come out as blanks.
TEST(PlainRenderer, NoEscapeSequences) {
  Bench bench;
  bench.console->WriteLocal("\x1b[1;31mRed\x1b[0m \x1b[2J\x1b[10;10HThere\r\n");
  EXPECT_EQ(bench.Output(), "Red \nThere\n");
}

// A clear writes the open line without a line feed, so "ab" and "c" join up; clearing again with
// nothing new adds nothing.
TEST(PlainRenderer, ClearsAndTonesWriteNothing) {
  Bench bench;
  bench.console->ClearScreen();
  bench.console->Print("ab\a");
  bench.console->ClearScreen();
  bench.console->ToneStart(2000);
  bench.console->Print("c");
  bench.console->ClearScreen();
  bench.console->ClearScreen();
  bench.console->Finish();
  EXPECT_EQ(bench.output, "abc");
}

// Each line as the screen shows it when it ends: what a carriage return or a
// backspace lets the program write over is gone.
TEST(PlainRenderer, LinesAsTheScreenShowsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> prints;
    std::string expected;
  };
  // In "Waiting...\rDone" four characters replace "Wait" and "ing..." remains. After "Yes\b\b\bNo"
  // the third place was blanked by a backspace and is trimmed, while the blank in "Name: " was
  // printed and stays. The long line wraps after 80 columns, and its two backspaces go back over
  // the wrap.
  const std::vector<Case> cases = {
      {"progress by backspaces",
       {"Percent Done = ", "10%", "\b\b\b20%", "\b\b\b100%", "\r\n"},
       "Percent Done = 100%\n"},
      {"progress by carriage returns", {"Working 1", "\rWorking 2", "\rWorking 3\r\n"}, "Working 3\n"},
      {"a shorter text over a longer one keeps the longer one's end", {"Waiting...\rDone\r\n"}, "Doneing...\n"},
      {"backspaces blank what they go back over", {"Yes\b\b\bNo\r\n"}, "No\n"},
      {"written blanks stay", {"Name: \r\n"}, "Name: \n"},
      {"one console call with everything", {"a\r\nbb\bc\r\n\r\nd"}, "a\nbc\n\nd"},
      {"an empty line stays a line", {"\r\n\r\n"}, "\n\n"},
      {"a line longer than the screen is one line",
       {std::string(79, 'x') + "yz" + "\b\bYZ\r\n"},
       std::string(79, 'x') + "YZ\n"},
  };
  for (const Case& c : cases) {
    Bench bench;
    for (const std::string& text : c.prints) bench.console->Print(text);
    bench.console->Finish();
    EXPECT_EQ(bench.output, c.expected) << c.name;
  }
}

// An open line is held back because backspaces can still change it.
TEST(PlainRenderer, LinesAreWrittenWhenTheyEnd) {
  Bench bench;
  bench.console->Print("Percent Done = 10%");
  EXPECT_EQ(bench.Output(), "");
  bench.console->Print("\b\b\b20%\r\nNext");
  EXPECT_EQ(bench.Output(), "Percent Done = 20%\n");
  bench.console->Finish();
  EXPECT_EQ(bench.output, "Percent Done = 20%\nNext");
}

// The long line starts on the bottom row, 24. Its wrap scrolls the window and moves the line's
// start to row 23, so the W lands at place (24 - 23) * 80 + 0 = 80.
TEST(PlainRenderer, ScrollingKeepsTheLineWhole) {
  Bench bench;
  for (int i = 0; i < 30; ++i) bench.console->PrintLine("line " + std::to_string(i));
  bench.console->Print(std::string(100, 'w') + "\rW\r\n");
  bench.console->Finish();
  std::string expected;
  for (int i = 0; i < 30; ++i) expected += "line " + std::to_string(i) + "\n";
  // The carriage return goes to the start of the wrapped line's last row.
  expected += std::string(80, 'w') + "W" + std::string(19, 'w') + "\n";
  EXPECT_EQ(bench.output, expected);
}

// Each prompt is 15 characters from column 5, so the cursor already stands in column 20 and the x
// follows without a gap.
TEST(PlainRenderer, PositioningOntoAnotherRowEndsALine) {
  Bench bench;
  bench.console->GotoXY(5, 5);
  bench.console->Print("Enter Lower => ");
  bench.console->GotoXY(5, 6);
  bench.console->Print("Enter Upper => ");
  bench.console->GotoXY(20, 6);  // same row: no line end
  bench.console->Print("x");
  bench.console->GotoXY(1, 10);
  bench.console->GotoXY(1, 11);  // the line is empty: no second line end
  EXPECT_EQ(bench.Output(), "Enter Lower => \nEnter Upper => x\n");
}

// Print shows byte 0x1b as a glyph, where WriteLocal would take it as the start of a sequence.
TEST(PlainRenderer, BytesBecomeUtf8Glyphs) {
  Bench bench;
  bench.console->Print("\xC9\xCD\xBB \x01 \x1b \x7f \xE1");
  bench.console->Finish();
  EXPECT_EQ(bench.output, "╔═╗ ☺ ← ⌂ ß");
}

// Byte 10 has a glyph here too; turning it into a line end is the renderer's work.
TEST(Cp437, GlyphTable) {
  EXPECT_EQ(Cp437Glyph(0), " ");
  EXPECT_EQ(Cp437Glyph(3), "♥");
  EXPECT_EQ(Cp437Glyph(10), "◙");
  EXPECT_EQ(Cp437Glyph(31), "▼");
  EXPECT_EQ(Cp437Glyph('A'), "A");
  EXPECT_EQ(Cp437Glyph('~'), "~");
  EXPECT_EQ(Cp437Glyph(127), "⌂");
  EXPECT_EQ(Cp437Glyph(0x80), "Ç");
  EXPECT_EQ(Cp437Glyph(0x9E), "₧");
  EXPECT_EQ(Cp437Glyph(0xB0), "░");
  EXPECT_EQ(Cp437Glyph(0xDB), "█");
  EXPECT_EQ(Cp437Glyph(0xE6), "µ");
  EXPECT_EQ(Cp437Glyph(0xFD), "²");
  EXPECT_EQ(Cp437Glyph(0xFF), "\u00A0");
  EXPECT_EQ(Cp437ToUtf8("a\xB3z"), "a│z");
}

// The UTF-8 lead byte tells how long its character is: 0xE2, which starts "♥", means 3 bytes. A
// glyph of exactly that size is one character.
TEST(Cp437, EveryGlyphIsOneCharacterAndNoControl) {
  for (int b = 0; b < 256; ++b) {
    std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(b));
    ASSERT_FALSE(glyph.empty()) << b;
    unsigned char lead = static_cast<unsigned char>(glyph[0]);
    size_t expected = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(glyph.size(), expected) << b;
    EXPECT_GE(lead, 0x20) << b;
    EXPECT_NE(lead, 0x7F) << b;
  }
}

}  // namespace
}  // namespace bront
