#include "display/terminal_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/output_engine.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

// A small terminal: the sequences the renderer may use (CR, LF, BS, cursor
// up/down/right, SGR, BEL) on a screen of `height` lines of `width` columns
// whose lines, once scrolled off the top, stay in the scroll-back. Anything
// else fails the test. Each cell keeps the background it was written in.
class FakeTerminal {
 public:
  FakeTerminal(int height, int start_line, int width = 80) : height_(height), width_(width) {
    lines_.assign(static_cast<size_t>(start_line + 1), Line());
    y_ = start_line;
  }

  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') {
        x_ = 0;
        wrap_pending_ = false;
        ++i;
      } else if (c == '\n') {
        NewLine();
        ++i;
      } else if (c == '\b') {
        x_ = std::max(0, x_ - 1);
        wrap_pending_ = false;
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
    for (const Glyph& glyph : lines_[n]) text += glyph.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The SGR background (40..47) a cell was written in; 49 for the default.
  int Background(size_t line, size_t column) const {
    if (line >= lines_.size() || column >= lines_[line].size()) return 49;
    return lines_[line][column].background;
  }
  size_t line_count() const { return lines_.size(); }
  int cursor_line() const { return y_; }
  int cursor_column() const { return x_; }
  int top() const { return std::max(0, static_cast<int>(lines_.size()) - height_); }
  int bells = 0;

 private:
  struct Glyph {
    std::string text = " ";
    int background = 49;
  };
  using Line = std::vector<Glyph>;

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
    if (line.size() <= static_cast<size_t>(x_)) line.resize(static_cast<size_t>(x_) + 1);
    line[static_cast<size_t>(x_)] = Glyph{glyph, background_};
    if (x_ < width_ - 1) {
      ++x_;
    } else {
      wrap_pending_ = true;
    }
  }
  void Select(const std::string& parameters) {
    std::stringstream list(parameters.empty() ? "0" : parameters);
    std::string item;
    while (std::getline(list, item, ';')) {
      int n = item.empty() ? 0 : std::atoi(item.c_str());
      if (n == 0 || n == 49) background_ = 49;
      if (n >= 40 && n <= 47) background_ = n;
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
    if (final_character == 'C') x_ = std::min(width_ - 1, x_ + n);
    if (final_character == 'm') {
      Select(m[1].str());
    } else {
      wrap_pending_ = false;
    }
    return at + static_cast<size_t>(m.length(0));
  }

  int height_;
  int width_;
  std::vector<Line> lines_;
  int x_ = 0;
  int y_ = 0;
  int background_ = 49;
  bool wrap_pending_ = false;
};

std::string LastColourSequence(const std::string& output) {
  static const std::regex kSgr("\\x1b\\[[0-9;]*m");
  std::string last;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kSgr); it != std::sregex_iterator(); ++it) {
    last = it->str();
  }
  return last;
}

// The cursor sequences (up, down, right) in a renderer's output.
int CursorSequences(const std::string& output) {
  static const std::regex kMove("\\x1b\\[[0-9]*[ABC]");
  return static_cast<int>(std::distance(std::sregex_iterator(output.begin(), output.end(), kMove),
                                        std::sregex_iterator()));
}

struct Bench {
  explicit Bench(bool colours = true, bool cursor_moves = true) {
    console = std::make_unique<Console>(
        std::make_unique<TerminalRenderer>([this](std::string_view bytes) { output += bytes; }, colours,
                                           cursor_moves),
        std::make_unique<ScriptedKeyboard>());
  }
  std::string output;
  // What the terminal got, everything collected written first.
  std::string& Output() {
    console->Flush();
    return output;
  }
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
  EXPECT_EQ(bench.Output(), "\r\x1b[0;39;49mA☺←╔■");
}

TEST(TerminalRenderer, DrawsOnlyWhatChanged) {
  Bench bench;
  bench.console->Print("Hello");
  bench.Output().clear();
  bench.console->Print("\rHelp");
  // "Hel" is shown already: the cursor goes back from after the 'o' to draw the 'p' alone.
  EXPECT_EQ(bench.Output(), "\b\bp");
  bench.console->Print("\r" + std::string(40, '-'));
  bench.Output().clear();
  bench.console->Print("\r--+");
  // A long way back starts again at the left edge and writes again what is shown.
  EXPECT_EQ(bench.Output(), "\r--+");
}

TEST(TerminalRenderer, ColoursChangeOnlyWhenNeeded) {
  Bench bench;
  bench.console->WriteLocal("\x1b[1;33;44mAB\x1b[0mC");
  EXPECT_EQ(bench.Output(), "\r\x1b[0;93;44mAB\x1b[0;39;49mC");
}

TEST(TerminalRenderer, WithoutColoursNoColourSequences) {
  Bench bench(false);
  bench.console->WriteLocal("\x1b[1;33;44mAB\r\n\x1b[0mC\x1b[5;5Hx");
  EXPECT_EQ(bench.Output().find('m'), std::string::npos) << bench.Output();
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.Text(0), "AB");
  EXPECT_EQ(terminal.Text(1), "C");
  EXPECT_EQ(terminal.Text(4), "    x");
}

// A dumb terminal gets no escape sequence at all: a row drawn again after a
// move up goes on a new line, written again from its start.
TEST(TerminalRenderer, ADumbTerminalGetsNoEscapeSequence) {
  Bench bench(true, false);
  Console& console = *bench.console;
  console.SetTextAttribute(0x1E);
  console.Print("Lower => ");
  console.Print("12\r\nUpper => 3\r\n");
  console.Flush();  // as a wait for the answer does
  console.GotoXY(1, 1);  // the first question again, its answer rubbed out
  console.ClearToEndOfLine();
  console.Print("Lower => 7");
  console.Finish();
  const std::string& out = bench.output;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  // Line by line: both questions, then the first one asked again; the rows
  // below it are drawn again under it.
  EXPECT_EQ(out, "\rLower => 12\r\r\nUpper => 3\r\r\n\r\nLower => 7\r\r\nUpper => 3\r\r\n") << out;
}

TEST(TerminalRenderer, BytesFromFilesNeverBecomeSequences) {
  Bench bench;
  bench.console->Print("\x1b[2J\x1b]0;title\a\x9b" "31m\x07\x08");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.Output());  // fails on any sequence it does not know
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
  terminal.Feed(bench.Output());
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
    terminal.Feed(bench.Output());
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
  terminal.Feed(bench.Output());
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
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.Text(0), "Page one A");
  EXPECT_EQ(terminal.Text(1), "Page one B");
  EXPECT_EQ(terminal.Text(2), "Page two");
  EXPECT_EQ(terminal.Text(4), "third row");
}

TEST(TerminalRenderer, ClearOfAnEmptyPageMakesNoNewLines) {
  Bench bench;
  bench.console->ClearScreen();
  bench.console->ClearScreen();
  EXPECT_EQ(bench.Output(), "\r");
}

TEST(TerminalRenderer, ColouredClearFillsThePage) {
  Bench bench;
  bench.console->SetTextAttribute(0x1F);
  bench.console->ClearScreen();
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.line_count(), 25u);
  EXPECT_NE(bench.Output().find("\x1b[0;97;44m"), std::string::npos);
}

TEST(TerminalRenderer, WrappingAtTheLastColumn) {
  Bench bench;
  bench.console->Print(std::string(80, '=') + "next");
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.Output());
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
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.Text(0), "ok");
}

TEST(TerminalRenderer, FinishLeavesTheCursorOnAFreshLine) {
  Bench bench;
  bench.console->Print("no line end");
  bench.console->GotoXY(1, 1);
  bench.console->Finish();
  FakeTerminal terminal(30, 0);
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.cursor_line(), 1);
  EXPECT_EQ(terminal.cursor_column(), 0);
  EXPECT_EQ(bench.Output().substr(bench.Output().size() - 2), "\r\n");  // default colours set before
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
  EXPECT_EQ(bench.Output(), "\r\x1b[0;93;44mHi \x1b[0;91;49mthere");
}

TEST(TerminalRenderer, ToneIsTheBellCharacter) {
  Bench bench;
  EXPECT_TRUE(bench.console->on_terminal());
  bench.console->ToneStart(440);
  EXPECT_EQ(bench.Output(), "\a\r");
}

// A clear in the text colour (any foreground on black) leaves blanks that look
// like the terminal's own: they draw nothing and do not count as lines used,
// so the end leaves the cursor right below the last line written.
TEST(TerminalRenderer, BlanksOnBlackInAnyColourAreNotDrawn) {
  for (bool colours : {true, false}) {
    for (uint8_t attribute : {uint8_t{0x0B}, uint8_t{0x0F}, uint8_t{0x00}, uint8_t{0x8E}}) {
      Bench bench(colours);
      bench.console->PrintLine("Page one");
      bench.console->SetTextAttribute(attribute);
      bench.console->PrintLine("");
      bench.console->ClearScreen();
      bench.console->PrintLine("Page two A");
      bench.console->PrintLine("Page two B");
      bench.console->Finish();
      FakeTerminal terminal(40, 3);
      terminal.Feed(bench.Output());
      std::string label = std::to_string(attribute) + (colours ? " colours" : " plain");
      EXPECT_EQ(terminal.Text(3), "Page one") << label;
      EXPECT_EQ(terminal.Text(4), "Page two A") << label;
      EXPECT_EQ(terminal.Text(5), "Page two B") << label;
      EXPECT_EQ(terminal.cursor_line(), 6) << label;
      EXPECT_EQ(terminal.cursor_column(), 0) << label;
      EXPECT_EQ(terminal.line_count(), 7u) << label << ": no blank lines made below the text";
    }
  }
}

// Where the end leaves the cursor: below the last line written, or on the
// cursor's own row when that is lower.
TEST(TerminalRenderer, FinishPlacesTheCursor) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // printed with PrintLine
    int cursor_column;               // 1-based GotoXY afterwards; 0 = none
    int cursor_row;
    int expected_line;  // from the start line
    uint8_t attribute;
  };
  const Case cases[] = {
      {"after a line end", {"one", "two", "three"}, 0, 0, 3, 0x07},
      {"after a line end in colour", {"one", "two", "three"}, 0, 0, 3, 0x1E},
      {"cursor above the last line", {"one", "two", "three"}, 5, 1, 3, 0x0B},
      {"cursor on the last line", {"one", "two", "three"}, 2, 3, 3, 0x07},
      {"cursor on a blank row below", {"one"}, 1, 12, 11, 0x0B},
      {"cursor far right on a blank row below", {"one"}, 70, 6, 5, 0x4F},
      {"nothing written", {}, 0, 0, 0, 0x07},
      {"last line on the bottom row", std::vector<std::string>(24, "x"), 1, 25, 25, 0x1E},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.console->SetTextAttribute(c.attribute);
    for (const std::string& line : c.lines) bench.console->PrintLine(line);
    if (c.cursor_column > 0) bench.console->GotoXY(c.cursor_column, c.cursor_row);
    if (c.cursor_row == 25) bench.console->Print("last");
    bench.console->Finish();
    FakeTerminal terminal(40, 2);
    terminal.Feed(bench.Output());
    EXPECT_EQ(terminal.cursor_line(), 2 + c.expected_line) << c.name;
    EXPECT_EQ(terminal.cursor_column(), 0) << c.name;
    EXPECT_EQ(terminal.line_count(), static_cast<size_t>(3 + c.expected_line)) << c.name;
    std::string last_colours = LastColourSequence(bench.Output());
    EXPECT_TRUE(last_colours == "\x1b[0m" || last_colours == TerminalColourSequence(0x07))
        << c.name << ": the terminal's colours are given back, not " << last_colours.substr(1);
  }
}

// A report that clears the screen first, as the update program's does.
TEST(TerminalRenderer, ClearFirstThenAReport) {
  Bench bench;
  bench.console->SetTextAttribute(0x0E);
  bench.console->ClearScreen();
  bench.console->PrintLine("");
  bench.console->PrintLine("     User    Someone");
  bench.console->PrintLine("     Done.....");
  bench.console->Finish();
  FakeTerminal terminal(25, 5);
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.Text(4), "");
  EXPECT_EQ(terminal.Text(5), "");
  EXPECT_EQ(terminal.Text(6), "     User    Someone");
  EXPECT_EQ(terminal.Text(7), "     Done.....");
  EXPECT_EQ(terminal.cursor_line(), 8);
  EXPECT_EQ(terminal.line_count(), 9u);
}

TEST(TerminalRenderer, ScrollThenClearThenEnd) {
  Bench bench;
  bench.console->SetTextAttribute(0x0B);
  for (int n = 0; n < 30; ++n) bench.console->PrintLine("Before " + std::to_string(n));
  bench.console->PrintLine("");
  bench.console->ClearScreen();
  for (int n = 0; n < 3; ++n) bench.console->PrintLine("After " + std::to_string(n));
  bench.console->Finish();
  for (int height : {25, 40, 50}) {
    FakeTerminal terminal(height, 0);
    terminal.Feed(bench.Output());
    for (int n = 0; n < 30; ++n) EXPECT_EQ(terminal.Text(static_cast<size_t>(n)), "Before " + std::to_string(n));
    for (int n = 0; n < 3; ++n) EXPECT_EQ(terminal.Text(static_cast<size_t>(30 + n)), "After " + std::to_string(n));
    EXPECT_EQ(terminal.cursor_line(), 33) << height;
    EXPECT_EQ(terminal.line_count(), 34u) << height;
  }
}

// Lines written one after another reach the terminal as text: gaps between
// words and indents are spaces and new lines are line feeds, so a terminal
// without cursor addressing (TERM=dumb) and the scroll-back show them right.
TEST(TerminalRenderer, LineByLineTextNeedsNoCursorSequences) {
  for (bool colours : {true, false}) {
    Bench bench(colours);
    bench.console->PrintLine("Share Detected, File Sharing Mode Established..");
    bench.console->PrintLine("");
    bench.console->SetTextAttribute(0x0B);
    for (char c : std::string("     User    Someone")) bench.console->Print(std::string(1, c));
    bench.console->PrintLine("");
    bench.console->WriteLocal("\x1b[0;30;42mGreen\x1b[0;36m Board #3\r\n");
    bench.console->WriteLocal("\x1b[0;36;42mGreen\x1b[0;37m   \x1b[1;37mCreating\r\n");
    bench.console->Finish();
    EXPECT_EQ(CursorSequences(bench.Output()), 0) << bench.Output();
    FakeTerminal terminal(25, 0);
    terminal.Feed(bench.Output());
    EXPECT_EQ(terminal.Text(0), "Share Detected, File Sharing Mode Established..");
    EXPECT_EQ(terminal.Text(2), "     User    Someone");
    EXPECT_EQ(terminal.Text(3), "Green Board #3");
    EXPECT_EQ(terminal.Text(4), "Green   Creating");
    // The blanks after the green text are not green.
    EXPECT_EQ(terminal.Background(3, 4), colours ? 42 : 49);
    EXPECT_EQ(terminal.Background(3, 5), 49);
    for (size_t x = 5; x < 8; ++x) EXPECT_EQ(terminal.Background(4, x), 49) << x;
    if (!colours) {
      EXPECT_EQ(bench.Output().find('\x1b'), std::string::npos);
    }
  }
}

TEST(TerminalRenderer, ColouredBlanksAreDrawn) {
  Bench bench;
  bench.console->WriteLocal("Hi\x1b[44m   \x1b[0mthere");
  FakeTerminal terminal(25, 0);
  terminal.Feed(bench.Output());
  EXPECT_EQ(terminal.Text(0), "Hi   there");
  for (size_t x = 2; x < 5; ++x) EXPECT_EQ(terminal.Background(0, x), 44) << x;
  EXPECT_EQ(terminal.Background(0, 5), 49);
}

// The page is 80x25 whatever the terminal's size: a wider terminal does not
// wrap after column 80, a page started low on a 25-line terminal scrolls it.
TEST(TerminalRenderer, TerminalSizes) {
  Bench bench;
  bench.console->Print(std::string(80, '='));
  bench.console->PrintLine("next");
  bench.console->GotoXY(40, 20);
  bench.console->Print("row 20");
  bench.console->GotoXY(10, 3);
  bench.console->Print("row 3");
  bench.console->GotoXY(1, 25);
  bench.console->Print(std::string(79, '#'));
  bench.console->GotoXY(1, 2);
  bench.console->Print("Next");
  bench.console->Finish();
  struct Size {
    int width;
    int height;
    int start_line;
  };
  for (Size size : {Size{80, 25, 0}, Size{80, 25, 20}, Size{100, 40, 10}, Size{132, 50, 3}}) {
    FakeTerminal terminal(size.height, size.start_line, size.width);
    terminal.Feed(bench.Output());
    size_t start = static_cast<size_t>(size.start_line);
    std::string label = std::to_string(size.width) + "x" + std::to_string(size.height);
    EXPECT_EQ(terminal.Text(start), std::string(80, '=')) << label;
    EXPECT_EQ(terminal.Text(start + 1), "Next") << label;
    EXPECT_EQ(terminal.Text(start + 2), std::string(9, ' ') + "row 3") << label;
    EXPECT_EQ(terminal.Text(start + 19), std::string(39, ' ') + "row 20") << label;
    EXPECT_EQ(terminal.Text(start + 24), std::string(79, '#')) << label;
    EXPECT_EQ(terminal.cursor_line(), size.start_line + 25) << label;
    EXPECT_EQ(terminal.cursor_column(), 0) << label;
  }
}

}  // namespace
}  // namespace bront
