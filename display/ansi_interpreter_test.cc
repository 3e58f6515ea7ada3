/*
 * Feeds byte strings to an AnsiInterpreter drawing on a real Screen, then compares cells, cursor
 * and attribute with written-out values. The table in Cases() drives one parameterised test; the
 * separate tests after it cover narrowed windows, split writes, the disabled state and the
 * renderer's counters. Each of them builds its own Drawn, so no cursor, colour or half-read
 * sequence carries over. The closing tests send the output engine's colour text back through the
 * interpreter and try NextParam without a screen.
 */
#include "display/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "display/memory_renderer.h"
#include "display/output_engine.h"
#include "display/screen.h"

namespace bront {
namespace {

// Positions are 0-based, as Screen::At takes them, while the sequences count from 1: an X written
// after "[5;10H" is expected at {9, 4}.
struct ExpectedCell {
  int column;
  int row;
  char character;
  int attribute = -1;  // -1: not checked
};

// The name also becomes part of the test's name, so two cases must still differ once every
// character other than a letter or digit is an underscore. An empty `cells` checks the cursor and
// the attribute alone.
struct SequenceCase {
  const char* name;
  std::string input;
  int cursor_column;  // 0-based screen coordinates
  int cursor_row;
  int attribute;
  std::vector<ExpectedCell> cells;
};

class Drawn {
 public:
  // Members are built in the order of their declaration, so screen_ exists before interpreter_
  // takes a reference to it. That reference is also why a Drawn should not be copied: the copy's
  // interpreter would still draw on the first one's screen.
  Drawn() : interpreter_(screen_) { screen_.set_renderer(&renderer_); }
  void Write(const std::string& bytes) {
    for (char c : bytes) interpreter_.WriteChar(static_cast<uint8_t>(c));
  }
  Screen screen_;
  MemoryRenderer renderer_;
  AnsiInterpreter interpreter_;
};

std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// The list is built on the first call, so it does not depend on the order in which static objects
// are initialised.
const std::vector<SequenceCase>& Cases() {
  // Some literals are split, as in "AB\x0c" "C", because a hex escape would swallow the C as
  // another digit. In the two length cases, 254 zeros and a 3 fill the 255 places exactly and the
  // cursor moves by 3; with one more zero the 3 is the 256th character, which drops the sequence
  // and leaves the C to be drawn as text.
  static const std::vector<SequenceCase> cases = {
      {"plain characters advance", "AB", 2, 0, 7, {{0, 0, 'A', 7}, {1, 0, 'B', 7}, {2, 0, ' '}}},
      {"2J clears the window and homes", "AB\r\nCD" + Esc("[2J"), 0, 0, 7, {{0, 0, ' '}, {0, 1, ' '}}},
      {"J without 2 does nothing", "AB" + Esc("[J") + Esc("[0J") + Esc("[1J"), 2, 0, 7, {{0, 0, 'A'}, {1, 0, 'B'}}},
      {"H alone goes home", "ABC" + Esc("[H"), 0, 0, 7, {{0, 0, 'A'}}},
      {"0;0H goes home", "ABC\r\n" + Esc("[0;0H"), 0, 0, 7, {}},
      {"5;10H is row 5 column 10", Esc("[5;10H") + "X", 10, 4, 7, {{9, 4, 'X'}}},
      {"F positions like H", Esc("[3;4F"), 3, 2, 7, {}},
      {"H with a row only", Esc("[7H"), 0, 6, 7, {}},
      {"H outside the window is ignored", Esc("[3;3H") + Esc("[26;1H") + Esc("[1;81H"), 2, 2, 7, {}},
      {"3A on the top row stays", "AB" + Esc("[3A"), 2, 0, 7, {}},
      {"A goes up and stops at the top", Esc("[10;5H") + Esc("[3A") + "x" + Esc("[20A") + "y", 6, 0, 7,
       {{4, 6, 'x'}, {5, 0, 'y'}}},
      {"A without a count is one row", Esc("[10;5H") + Esc("[A"), 4, 8, 7, {}},
      {"B down, clamped at the bottom", Esc("[3B") + "x" + Esc("[99B") + "y", 2, 24, 7, {{0, 3, 'x'}, {1, 24, 'y'}}},
      {"C right, clamped at the right", Esc("[5C") + "x" + Esc("[200C") + "y", 0, 1, 7, {{5, 0, 'x'}, {79, 0, 'y'}}},
      {"C count 256 is 0 modulo 256", Esc("[256C"), 0, 0, 7, {}},
      {"C count 0 is 1", Esc("[0C"), 1, 0, 7, {}},
      {"D left, clamped at the left", "ABCDE" + Esc("[2D") + "x" + Esc("[9D"), 0, 0, 7, {{3, 0, 'x'}, {4, 0, 'E'}}},
      {"writing the bottom right cell scrolls", "top" + Esc("[25;80H") + "X", 0, 24, 7,
       {{79, 23, 'X'}, {0, 0, ' '}, {0, 24, ' '}}},
      {"a full line wraps to the next row", Esc("[1;79H") + "XYZ", 1, 1, 7, {{78, 0, 'X'}, {79, 0, 'Y'}, {0, 1, 'Z'}}},
      {"line feed on the bottom row scrolls, column kept", "first" + Esc("[25;3H") + "\n", 2, 24, 7,
       {{0, 0, ' '}}},
      {"line feed keeps the column", "AB\nC", 3, 1, 7, {{2, 1, 'C'}}},
      {"carriage return goes to the left column", "ABC\rX", 1, 0, 7, {{0, 0, 'X'}, {1, 0, 'B'}}},
      {"backspace erases", "ABC\b", 2, 0, 7, {{2, 0, ' '}, {1, 0, 'B'}}},
      {"backspace at the left edge goes to the row above and blanks it", Esc("[1;80H") + "Z\b", 79, 0, 7,
       {{79, 0, ' '}}},
      {"backspace at the top left blanks the cell", "A\r\b", 0, 0, 7, {{0, 0, ' '}}},
      {"form feed clears", "AB\x0c" "C", 1, 0, 7, {{0, 0, 'C'}, {1, 0, ' '}}},
      {"other control characters are ignored", std::string("A\x01\x02\x0e\x1f" "B"), 2, 0, 7, {{1, 0, 'B'}}},
      {"ESC then x shows both", Esc("x"), 2, 0, 7, {{0, 0, 27}, {1, 0, 'x'}}},
      {"ESC ESC shows one ESC", Esc("\x1b"), 1, 0, 7, {{0, 0, 27}}},
      {"ESC ESC [ starts a sequence", Esc("\x1b[5C"), 6, 0, 7, {{0, 0, 27}}},
      {"a lone ESC shows nothing", "\x1b", 0, 0, 7, {{0, 0, ' '}}},
      {"1;31;44m is bright red on blue", Esc("[1;31;44m") + "R", 1, 0, 0x1C, {{0, 0, 'R', 0x1C}}},
      {"m alone gives the normal attribute", Esc("[1;31;44m") + Esc("[m"), 0, 0, 7, {}},
      {"0 resets to light grey", Esc("[1;33;41m") + Esc("[0m"), 0, 0, 7, {}},
      {"2 clears intensity", Esc("[1;36m") + Esc("[2m"), 0, 0, 0x03, {}},
      {"5 and 6 set blink", Esc("[5m") + "a" + Esc("[0;6m"), 1, 0, 0x87, {{0, 0, 'a', 0x87}}},
      {"7 exchanges the colours, keeps intensity", Esc("[1;31;44;7m"), 0, 0, 0x49, {}},
      {"8 hides: foreground from background", Esc("[5;1;31;44;8m"), 0, 0, 0x11, {}},
      {"unknown SGR numbers change nothing", Esc("[1;31m") + Esc("[4;38;99;1000m"), 0, 0, 0x0C, {}},
      {"SGR numbers use their low 8 bits", Esc("[287m"), 0, 0, 0x04, {}},
      {"SGR 300 is 44 in its low 8 bits", Esc("[300m"), 0, 0, 0x17, {}},
      {"empty SGR parts are 0", Esc("[1;31m") + Esc("[;32m"), 0, 0, 0x02, {}},
      {"K clears to the end of the line", "ABCDEF" + Esc("[3D") + Esc("[44m") + Esc("[K"), 3, 0, 0x17,
       {{2, 0, 'C', 7}, {3, 0, ' ', 0x17}, {79, 0, ' ', 0x17}, {0, 1, ' ', 7}}},
      {"an unknown final ends the sequence silently", Esc("[2Z") + "A", 1, 0, 7, {{0, 0, 'A'}}},
      {"a character outside the classes drops the sequence", Esc("[1xA"), 1, 0, 7, {{0, 0, 'A'}}},
      {"save and restore", Esc("[5;10H") + Esc("[s") + Esc("[H") + "abc" + Esc("[u") + "X", 10, 4, 7,
       {{9, 4, 'X'}}},
      {"restore before any save does nothing", Esc("[5;10H") + Esc("[u"), 9, 4, 7, {}},
      {"the parameter text holds 255 characters", Esc("[" + std::string(254, '0') + "3C"), 3, 0, 7, {}},
      {"a parameter beyond 255 characters drops the sequence",
       Esc("[" + std::string(255, '0') + "3C"), 1, 0, 7, {{0, 0, 'C'}}},
  };
  return cases;
}

class SequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, DrawsAsTheTablesSay) {
  const SequenceCase& c = GetParam();
  Drawn drawn;
  drawn.Write(c.input);
  EXPECT_EQ(drawn.screen_.cursor_column(), c.cursor_column);
  EXPECT_EQ(drawn.screen_.cursor_row(), c.cursor_row);
  // This is the attribute for the next character; the cells below carry the ones they were drawn
  // with.
  EXPECT_EQ(drawn.screen_.attribute(), c.attribute);
  for (const ExpectedCell& cell : c.cells) {
    const Cell& got = drawn.screen_.At(cell.column, cell.row);
    EXPECT_EQ(got.character, static_cast<uint8_t>(cell.character)) << "cell " << cell.column << "," << cell.row;
    if (cell.attribute >= 0) {
      EXPECT_EQ(got.attribute, cell.attribute) << "cell " << cell.column << "," << cell.row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Interpreter, SequenceTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SequenceCase>& param_info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "5;10H is row 5 column 10" becomes "5_10H_is_row_5_column_10". The
                           // cast to unsigned char is needed because isalnum is undefined for
                           // negative values.
                           std::string name;
                           for (const char* p = param_info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(AnsiInterpreter, ScrollMovesEveryRowUp) {
  Drawn drawn;
  // Rows 0 to 24 get the letters 'a' to 'y', one each, so a row's letter tells where it came from.
  for (int row = 0; row < 25; ++row) {
    drawn.Write(std::string(1, static_cast<char>('a' + row)));
    // No line break follows the last row, as it would scroll before the scroll under test.
    if (row < 24) drawn.Write("\r\n");
  }
  // The single scroll: 'a' leaves at the top, 'b' takes row 0, 'y' moves up to row 23 and row 24
  // comes in blank.
  drawn.Write("\r\n");
  EXPECT_EQ(drawn.screen_.At(0, 0).character, 'b');
  EXPECT_EQ(drawn.screen_.At(0, 23).character, 'y');
  EXPECT_EQ(drawn.screen_.At(0, 24).character, ' ');
  EXPECT_EQ(drawn.renderer_.scrolls(), 1);
}

TEST(AnsiInterpreter, ScrolledLineTakesTheCurrentAttribute) {
  Drawn drawn;
  // Row 25 is the bottom one, so the line feed scrolls. 44 has turned attribute 7 into 0x17 by
  // then, and the incoming row takes it; row 23 is the former bottom row, blank since before the
  // colour change, and keeps 7.
  drawn.Write("\x1b[25;1H\x1b[44m\n");
  EXPECT_EQ(drawn.screen_.At(0, 24).attribute, 0x17);
  EXPECT_EQ(drawn.screen_.At(0, 23).attribute, 7);
}

TEST(AnsiInterpreter, WorksInsideANarrowedWindow) {
  Drawn drawn;
  drawn.Write("outside");
  drawn.screen_.SetWindow(11, 6, 20, 8);  // columns 10..19, rows 5..7
  // Setting the window also moves the cursor to its top left corner.
  EXPECT_EQ(drawn.screen_.cursor_column(), 10);
  EXPECT_EQ(drawn.screen_.cursor_row(), 5);
  // Row 2, column 3 of the window is screen column 10 + 2 = 12 and row 5 + 1 = 6.
  drawn.Write("\x1b[2;3HX");
  EXPECT_EQ(drawn.screen_.At(12, 6).character, 'X');
  drawn.Write("\x1b[9;1H");  // outside the window: ignored
  EXPECT_EQ(drawn.screen_.cursor_row(), 6);
  drawn.Write("\x1b[3;10HYZ");  // Y in the window's last cell of its last row: scroll
  // The scroll lifts Y from row 7 to row 6 and the earlier X from row 6 to row 5, and Z starts the
  // fresh row 7 at the window's left edge.
  EXPECT_EQ(drawn.screen_.At(19, 6).character, 'Y');
  EXPECT_EQ(drawn.screen_.At(10, 7).character, 'Z');
  EXPECT_EQ(drawn.screen_.At(12, 5).character, 'X');
  // Both counts reach past the window, so the cursor stops at its right and bottom edges and not
  // at those of the screen.
  drawn.Write("\x1b[99C\x1b[99B");
  EXPECT_EQ(drawn.screen_.cursor_column(), 19);
  EXPECT_EQ(drawn.screen_.cursor_row(), 7);
  drawn.Write("\x1b[2J");
  // The clear blanks the X inside the window, while the text on row 0, outside it, must survive.
  EXPECT_EQ(drawn.screen_.At(12, 5).character, ' ');
  EXPECT_EQ(drawn.screen_.RowText(0).substr(0, 7), "outside");
  EXPECT_EQ(drawn.screen_.cursor_column(), 10);
  // B leaves the cursor in column 11; the first backspace brings it to 10, and the second has
  // nowhere to go inside the window.
  drawn.Write("A\rB\b\b");  // backspace at the window's top left stays there
  EXPECT_EQ(drawn.screen_.cursor_column(), 10);
  EXPECT_EQ(drawn.screen_.cursor_row(), 5);
}

TEST(AnsiInterpreter, SaveIsWindowRelative) {
  Drawn drawn;
  drawn.screen_.SetWindow(11, 6, 40, 20);
  // Saves row 2, column 3, goes home and restores. Counted from the window's corner, that is
  // screen column 10 + 2 = 12 and row 5 + 1 = 6.
  drawn.Write("\x1b[2;3H\x1b[s\x1b[H\x1b[u");
  EXPECT_EQ(drawn.screen_.cursor_column(), 12);
  EXPECT_EQ(drawn.screen_.cursor_row(), 6);
}

TEST(AnsiInterpreter, DisabledShowsSequencesAsCharacters) {
  Drawn drawn;
  drawn.interpreter_.set_enabled(false);
  // The ESC is held until '[' arrives and then both are drawn, so all four characters show and the
  // cursor ends in column 4.
  drawn.Write("\x1b[2J");
  EXPECT_EQ(drawn.screen_.RowText(0).substr(0, 4), "\x1b[2J");
  EXPECT_EQ(drawn.screen_.cursor_column(), 4);
}

TEST(AnsiInterpreter, SequenceMaySpanSeveralWrites) {
  Drawn drawn;
  // The cuts fall after the ESC and inside the number 34, so both previous_ and params_ must
  // outlast a call. From 7, 1 gives 0x0F and 34 then gives 0x09.
  drawn.Write("\x1b");
  drawn.Write("[1;3");
  drawn.Write("4mX");
  EXPECT_EQ(drawn.screen_.At(0, 0).attribute, 0x09);
  EXPECT_EQ(drawn.screen_.At(0, 0).character, 'X');
}

TEST(AnsiInterpreter, BellReachesTheRenderer) {
  Drawn drawn;
  drawn.Write("\a\a");
  // A bell is passed on for each character and draws nothing, so the cursor stays.
  EXPECT_EQ(drawn.renderer_.bells(), 2);
  EXPECT_EQ(drawn.screen_.cursor_column(), 0);
}

// What the output engine makes of an attribute comes back as that attribute,
// whatever the attribute was before.
TEST(AnsiInterpreter, ColourSequencesRoundTripEveryAttribute) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    Drawn drawn;
    // Starts from 0xBD, with intensity, blink and both colours changed. The text from AttrToAnsi
    // must therefore also clear what it does not want; starting from 7, a forgotten reset could go
    // unnoticed.
    drawn.Write("\x1b[1;5;35;46m");
    drawn.Write(AttrToAnsi(static_cast<int16_t>(attribute)));
    EXPECT_EQ(drawn.screen_.attribute(), attribute) << AttrToAnsi(static_cast<int16_t>(attribute));
  }
}

// `before` and `after` are the parameter text on either side of one call.
struct ParamCase {
  std::string before;
  int16_t value;
  std::string after;
};

TEST(NextParam, TakesTheFirstNumber) {
  // 99999 does not fit 16 bits and reads as 0, yet its text is still taken off; ";;" loses one
  // semicolon only, leaving another empty part.
  const ParamCase cases[] = {
      {"", 0, ""},         {"12", 12, ""},        {"12;5", 12, "5"}, {";5", 0, "5"},
      {"007;", 7, ""},     {"99999;1", 0, "1"},   {"32767", 32767, ""}, {";;", 0, ";"},
  };
  for (const ParamCase& c : cases) {
    // A copy, because NextParam shortens the text it is given and the cases are const.
    std::string params = c.before;
    EXPECT_EQ(NextParam(params), c.value) << c.before;
    EXPECT_EQ(params, c.after) << c.before;
  }
}

}  // namespace
}  // namespace bront
