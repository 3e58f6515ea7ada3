#include "display/terminal_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/output_engine.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

// A small terminal: the sequences the renderer may use (CR, CR LF, cursor
// up/down/right, SGR, BEL) on a screen of `height` lines whose lines, once
// scrolled off the top, stay in the scroll-back. Anything else fails the test.
class FakeTerminal {
 public:
  FakeTerminal(int height, int start_line) : height_(height) {
    lines_.assign(static_cast<size_t>(start_line + 1), Line());
    y_ = start_line;
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') {
        x_ = 0;
        ++i;
      } else if (c == '\n') {
        NewLine();
        ++i;
      } else if (c == '\a') {
        ++bells;
        ++i;
      } else if (c == 0x1b) {
        i = Sequence(bytes, i);
      } else {
        ASSERT_GE(c, 0x20) << "control byte " << int(c) << " reached the terminal";
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // Line n of scroll-back and screen together, without trailing blanks.
  std::string Text(size_t n) const {
    if (n >= lines_.size()) return "";
    std::string text;
    for (const std::string& glyph : lines_[n]) text += glyph;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  size_t line_count() const { return lines_.size(); }
  int cursor_line() const { return y_; }
  int cursor_column() const { return x_; }
  int top() const { return std::max(0, static_cast<int>(lines_.size()) - height_); }
  int bells = 0;

 private:
  using Line = std::vector<std::string>;

  void NewLine() {
    ++y_;
    if (y_ >= static_cast<int>(lines_.size())) lines_.emplace_back();
    wrap_pending_ = false;
  }
  void Put(const std::string& glyph) {
    if (wrap_pending_) {
      x_ = 0;
      NewLine();
    }
    Line& line = lines_[static_cast<size_t>(y_)];
    if (line.size() <= static_cast<size_t>(x_)) line.resize(static_cast<size_t>(x_) + 1, " ");
    line[static_cast<size_t>(x_)] = glyph;
    if (x_ < 79) {
      ++x_;
    } else {
      wrap_pending_ = true;
    }
  }
  size_t Sequence(const std::string& bytes, size_t at) {
    std::smatch m;
    std::string rest = bytes.substr(at);
    static const std::regex kCsi("^\\x1b\\[([0-9;]*)([ABCm])");
    if (!std::regex_search(rest, m, kCsi)) {
      ADD_FAILURE() << "unexpected escape sequence: " << rest.substr(0, 8);
      return bytes.size();
    }
    int n = m[1].str().empty() ? 1 : std::atoi(m[1].str().c_str());
    char final_character = m[2].str()[0];
    if (final_character == 'A') y_ = std::max(top(), y_ - n);
    if (final_character == 'B') {
      y_ = std::min(top() + height_ - 1, y_ + n);
      while (y_ >= static_cast<int>(lines_.size())) lines_.emplace_back();
    }
    if (final_character == 'C') x_ = std::min(79, x_ + n);
    if (final_character != 'm') wrap_pending_ = false;
    return at + static_cast<size_t>(m.length(0));
  }

  int height_;
  std::vector<Line> lines_;
  int x_ = 0;
  int y_ = 0;
  bool wrap_pending_ = false;
};

struct Bench {
  explicit Bench(bool colours = true) {
    console = std::make_unique<Console>(
        std::make_unique<TerminalRenderer>([this](std::string_view bytes) { output += bytes; }, colours),
        std::make_unique<ScriptedKeyboard>());
  }
  std::string output;
  std::unique_ptr<Console> console;
};

TEST(TerminalColourSequence, Table) {
  struct Case {
    uint8_t attribute;
    const char* sequence;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;39;49m"},  {0x00, "\x1b[0;30;49m"},   {0x0F, "\x1b[0;97;49m"},
      {0x1E, "\x1b[0;93;44m"},  {0x0C, "\x1b[0;91;49m"},   {0x17, "\x1b[0;37;44m"},
      {0x70, "\x1b[0;30;47m"},  {0x9E, "\x1b[0;5;93;44m"}, {0x87, "\x1b[0;5;39;49m"},
      {0x4A, "\x1b[0;92;41m"},  {0x26, "\x1b[0;33;42m"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalColourSequence(c.attribute), c.sequence) << int(c.attribute);
}

TEST(TerminalRenderer, DrawsCharactersAsGlyphs) {
  Bench bench;
  bench.console->Print("A\x01\x1b\xC9\xFE");
  EXPECT_EQ(bench.output, "\r\x1b[0;39;49mA☺←╔■");
}

TEST(TerminalRenderer, DrawsOnlyWhatChanged) {
  Bench bench;
  bench.console->Print("Hello");
  bench.output.clear();
  bench.console->Print("\rHelp");
  // "Hel" is shown already: only the 'p' is drawn, then the cursor goes back.
  EXPECT_EQ(bench.output, "\r\x1b[3Cp");
}

TEST(TerminalRenderer, ColoursChangeOnlyWhenNeeded) {
  Bench bench;
  bench.console->WriteLocal("\x1b[1;33;44mAB\x1b[0mC");
  EXPECT_EQ(bench.output, "\r\x1b[0;93;44mAB\x1b[0;39;49mC");
}

TEST(TerminalRenderer, WithoutColoursNoColourSequences) {
  Bench bench(false);
  bench.console->WriteLocal("\x1b[1;33;44mAB\r\n\x1b[0mC\x1b[5;5Hx");
  EXPECT_EQ(bench.output.find('m'), std::string::npos) << bench.output;
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.Text(0), "AB");
  EXPECT_EQ(terminal.Text(1), "C");
  EXPECT_EQ(terminal.Text(4), "    x");
}

TEST(TerminalRenderer, BytesFromFilesNeverBecomeSequences) {
  Bench bench;
  bench.console->Print("\x1b[2J\x1b]0;title\a\x9b" "31m\x07\x08");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);  // fails on any sequence it does not know
  // BEL rings, the backspace takes the 'm' back; 9Bh is a glyph.
  EXPECT_EQ(terminal.Text(0), "←[2J←]0;title¢31");
  EXPECT_EQ(terminal.bells, 2);
}

TEST(TerminalRenderer, PositionsAreRelativeToWhereTheProgramStarted) {
  Bench bench;
  bench.console->GotoXY(10, 5);
  bench.console->Print("X");
  bench.console->GotoXY(3, 2);
  bench.console->Print("Y");
  FakeTerminal terminal(40, 7);  // seven lines of shell output above
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.Text(7 + 4), "         X");
  EXPECT_EQ(terminal.Text(7 + 1), "  Y");
  EXPECT_EQ(terminal.Text(6), "");
}

TEST(TerminalRenderer, ScrolledLinesStayInTheScrollBack) {
  Bench bench;
  for (int n = 0; n < 40; ++n) bench.console->PrintLine("Line " + std::to_string(n));
  bench.console->Finish();
  for (int height : {25, 30, 60}) {
    FakeTerminal terminal(height, 0);
    terminal.Feed(bench.output);
    for (int n = 0; n < 40; ++n) EXPECT_EQ(terminal.Text(static_cast<size_t>(n)), "Line " + std::to_string(n));
    EXPECT_EQ(terminal.cursor_line(), 40) << height;
    EXPECT_EQ(terminal.cursor_column(), 0);
  }
}

TEST(TerminalRenderer, LongOutputInOneWriteKeepsEveryLine) {
  Bench bench;
  std::string text;
  for (int n = 0; n < 60; ++n) text += "Row " + std::to_string(n) + "\r\n";
  bench.console->WriteLocal(text);
  FakeTerminal terminal(25, 3);
  terminal.Feed(bench.output);
  for (int n = 0; n < 60; ++n) EXPECT_EQ(terminal.Text(static_cast<size_t>(3 + n)), "Row " + std::to_string(n));
}

TEST(TerminalRenderer, ClearStartsANewPageBelowTheOldOne) {
  Bench bench;
  bench.console->PrintLine("Page one A");
  bench.console->PrintLine("Page one B");
  bench.console->ClearScreen();
  bench.console->PrintLine("Page two");
  bench.console->GotoXY(1, 3);
  bench.console->Print("third row");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.Text(0), "Page one A");
  EXPECT_EQ(terminal.Text(1), "Page one B");
  EXPECT_EQ(terminal.Text(2), "Page two");
  EXPECT_EQ(terminal.Text(4), "third row");
}

TEST(TerminalRenderer, ClearOfAnEmptyPageMakesNoNewLines) {
  Bench bench;
  bench.console->ClearScreen();
  bench.console->ClearScreen();
  EXPECT_EQ(bench.output, "\r");
}

TEST(TerminalRenderer, ColouredClearFillsThePage) {
  Bench bench;
  bench.console->SetTextAttribute(0x1F);
  bench.console->ClearScreen();
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.line_count(), 25u);
  EXPECT_NE(bench.output.find("\x1b[0;97;44m"), std::string::npos);
}

TEST(TerminalRenderer, WrappingAtTheLastColumn) {
  Bench bench;
  bench.console->Print(std::string(80, '=') + "next");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.Text(0), std::string(80, '='));
  EXPECT_EQ(terminal.Text(1), "next");
  EXPECT_EQ(terminal.cursor_line(), 1);
  EXPECT_EQ(terminal.cursor_column(), 4);
}

TEST(TerminalRenderer, BackspacesWipeAPrompt) {
  Bench bench;
  bench.console->Print("Press a key");
  bench.console->SendText(0, std::string(11, '\b'));
  bench.console->Print("ok");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.Text(0), "ok");
}

TEST(TerminalRenderer, FinishLeavesTheCursorOnAFreshLine) {
  Bench bench;
  bench.console->Print("no line end");
  bench.console->GotoXY(1, 1);
  bench.console->Finish();
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.output);
  EXPECT_EQ(terminal.cursor_line(), 1);
  EXPECT_EQ(terminal.cursor_column(), 0);
  EXPECT_EQ(bench.output.substr(bench.output.size() - 2), "\r\n");  // default colours set before
}

TEST(TerminalRenderer, ACodedTextInTheUsersColours) {
  Bench bench;
  FixedClock clock(LocalDateTime{});
  OutputEngine engine(*bench.console, clock);
  TagUser user;
  OptionSet options;
  options.Add(16);
  user.Set(TagUser::Options, options);
  user.Data(TagUser::ColourSets)[10 + 1] = 0x1E;  // colour 1: yellow on blue
  user.Data(TagUser::ColourSets)[10 + 2] = 0x0C;  // colour 2: bright red
  engine.PrintCoded("\x03" "1Hi \x03" "2there", user, TagStatus{}, 0);
  EXPECT_EQ(bench.output, "\r\x1b[0;93;44mHi \x1b[0;91;49mthere");
}

TEST(TerminalRenderer, ToneIsTheBellCharacter) {
  Bench bench;
  EXPECT_TRUE(bench.console->on_terminal());
  bench.console->ToneStart(440);
  EXPECT_EQ(bench.output, "\a\r");
}

}  // namespace
}  // namespace bront
