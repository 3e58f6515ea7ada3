#include "display/plain_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
  }
  // What standard output got, everything collected written first.
  std::string& Output() {
    console->Flush();
    return output;
  }
  std::string output;
  std::unique_ptr<Console> console;
};

TEST(PlainRenderer, CharactersInOrderLineFeedsEndLines) {
  Bench bench;
  bench.console->PrintLine("Hello");
  bench.console->Print("World\r");
  bench.console->Print("\n");
  EXPECT_EQ(bench.Output(), "Hello\nWorld\n");
}

TEST(PlainRenderer, NoEscapeSequences) {
  Bench bench;
  bench.console->WriteLocal("\x1b[1;31mRed\x1b[0m \x1b[2J\x1b[10;10HThere\r\n");
  EXPECT_EQ(bench.Output(), "Red \nThere\n");
}

TEST(PlainRenderer, ClearsBackspacesAndTonesWriteNothing) {
  Bench bench;
  bench.console->Print("ab\b\a");
  bench.console->ClearScreen();
  bench.console->ToneStart(2000);
  bench.console->Print("c");
  EXPECT_EQ(bench.Output(), "abc");
}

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

TEST(PlainRenderer, BytesBecomeUtf8Glyphs) {
  Bench bench;
  bench.console->Print("\xC9\xCD\xBB \x01 \x1b \x7f \xE1");
  EXPECT_EQ(bench.Output(), "╔═╗ ☺ ← ⌂ ß");
}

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
