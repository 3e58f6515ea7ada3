/*
 * Checks the text of the door's files against lines written out by hand: split names, the twelve
 * drop file lines, file list lines and limit lines. File list lines get the closest look, because
 * the writer has separate paths for short clean names, for other names, and for descriptions below
 * and from sixteen bytes. A sweep over lengths and positions drives those paths across their
 * boundaries.
 */
#include "formats/text_lines.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace bront {
namespace {

using namespace std::string_literals;

// The split is at the first blank alone, so a leading blank leaves the first name empty, and
// blanks after the split are dropped, joining later words. With nothing left for the last name it
// becomes a dot.
TEST(NameSplitTest, FirstWordAndTheRestWithoutBlanks) {
  const struct {
    std::string name, first, last;
  } cases[] = {
      {"JOHN Q PUBLIC", "JOHN", "QPUBLIC"},
      {"MADONNA", "MADONNA", "."},
      {"JOHN ", "JOHN", "."},
      {" JOHN", "", "JOHN"},
      {"", "", "."},
      {"ANNE  MARIE  SMITH ", "ANNE", "MARIESMITH"},
  };
  for (const auto& c : cases) {
    const SplitName split = NameSplit(c.name);
    EXPECT_EQ(split.first, c.first) << c.name;
    EXPECT_EQ(split.last, c.last) << c.name;
  }
}

// The tests below change single values of this set, so the other lines stay as in the twelve-line
// test.
DorInfoValues SampleValues() {
  DorInfoValues v;
  v.system_name = "THE CASTLE";
  v.sysop_name = "SAM SYSOP";
  v.com_port = std::string("2");  // made, not assigned from a one-character literal: GCC 12 warns wrongly
  v.baud_rate = "2400";
  v.node_number = 3;
  v.real_name = "JOHN Q PUBLIC";
  v.city_state = "SPRINGFIELD, IL";
  v.parameter6 = std::string("1");
  v.security_level = 50;
  v.parameter2 = "45";
  return v;
}

TEST(DorInfoTest, TwelveLinesInOrder) {
  const auto lines = DorInfoLines(SampleValues());
  const std::array<std::string, kDorInfoLineCount> expected = {
      "THE CASTLE", "SAM", "SYSOP", "COM2", "2400 BAUD,N,8,1", "3",
      "JOHN", "QPUBLIC", "SPRINGFIELD, IL", "1", "50", "45",
  };
  EXPECT_EQ(lines, expected);
}

// A name without a blank still fills two lines, the second with a dot, so the lines after it keep
// their numbers.
TEST(DorInfoTest, LocalCallAndSingleNames) {
  DorInfoValues v = SampleValues();
  v.com_port = std::string("0");
  v.sysop_name = "SYSOP";
  v.real_name = "MADONNA";
  const auto lines = DorInfoLines(v);
  EXPECT_EQ(lines[3], "COM0");
  EXPECT_EQ(lines[1], "SYSOP");
  EXPECT_EQ(lines[2], ".");
  EXPECT_EQ(lines[6], "MADONNA");
  EXPECT_EQ(lines[7], ".");
}

TEST(DorInfoTest, LineBreaksInsideValuesBecomeBlanks) {
  DorInfoValues v = SampleValues();
  v.system_name = "EVIL\r\nBBS";
  v.city_state = "TOWN\x1a" "X";
  v.parameter2 = "45\n";
  // The name is split before its breaks become blanks. Done the other way round, the new blank
  // would split it into JO and HNDOE.
  v.real_name = "JO\rHN DOE";
  const auto lines = DorInfoLines(v);
  EXPECT_EQ(lines[0], "EVIL  BBS");
  EXPECT_EQ(lines[8], "TOWN X");
  EXPECT_EQ(lines[11], "45 ");
  EXPECT_EQ(lines[6], "JO HN");
  EXPECT_EQ(lines[7], "DOE");
}

TEST(DorInfoTest, FileTextEndsEveryLineInCrLf) {
  const std::string text = DorInfoText(SampleValues());
  EXPECT_EQ(text,
            "THE CASTLE\r\nSAM\r\nSYSOP\r\nCOM2\r\n2400 BAUD,N,8,1\r\n3\r\nJOHN\r\nQPUBLIC\r\n"
            "SPRINGFIELD, IL\r\n1\r\n50\r\n45\r\n");
}

// Padding is counted after blanks and NULs are dropped from the name. In a description they keep
// their place, a NUL as a blank. The literals with a NUL inside need the s suffix, or the string
// would end at the first one.
TEST(FilesBbsLineTest, NameColumnIsThirteenWide) {
  const struct {
    const char* what;
    std::string name, description, line;
  } cases[] = {
      {"10 characters get 3 blanks", "ABCDEF.ZIP", "A file", "ABCDEF.ZIP   A file"},
      {"8 characters get 5 blanks", "FILE.ZIP", "X", "FILE.ZIP     X"},
      {"trailing NULs are removed first", "ABC.ZIP\0\0\0\0\0"s, "D", "ABC.ZIP      D"},
      {"blanks anywhere are removed", " AB C.ZIP  ", "D", "ABC.ZIP      D"},
      {"12 characters get 1 blank", "ABCDEFGH.ZIP", "D", "ABCDEFGH.ZIP D"},
      {"13 characters get none", "ABCDEFGHI.ZIP", "D", "ABCDEFGHI.ZIPD"},
      {"14 characters get none", "ABCDEFGHIJ.ZIP", "D", "ABCDEFGHIJ.ZIPD"},
      {"colour codes stay", "A.ZIP", "\x03" "1Red", "A.ZIP        \x03" "1Red"},
      {"empty description", "A.ZIP", "", "A.ZIP        "},
      {"line breaks become blanks", "A.ZIP", "one\r\ntwo\x1a", "A.ZIP        one  two "},
      {"line break in a name", "A\r.ZIP", "D", "A .ZIP       D"},
      {"the same break again and again", "A.ZIP", "\n\na\r\rb\x1a\x1a", "A.ZIP          a  b  "},
      {"other control bytes become blanks", "A.ZIP", "\x01" "a\tb\x07\x1b[2J\x1f" "c\0d"s, "A.ZIP         a b  [2J c d"},
      {"a control byte in a name", "A\t.ZIP", "D", "A .ZIP       D"},
      {"bytes from 32 up stay", "A.ZIP", "~\x7f\x80\xff ", "A.ZIP        ~\x7f\x80\xff "},
  };
  for (const auto& c : cases) EXPECT_EQ(FilesBbsLine(c.name, c.description), c.line) << c.what;
  // Appended after what the buffer holds, which stays.
  std::string buffer = "kept\r\n";
  // Appending makes the buffer larger than needed and then cuts it, so both the old text and the
  // exact end matter here.
  AppendFilesBbsLine(buffer, "B.ZIP", "x\ry");
  EXPECT_EQ(buffer, "kept\r\nB.ZIP        x y");
}

// Names and descriptions are copied a word or sixteen bytes at a time: a
// blank, NUL or line break at any place of a text of any length between the
// steps is still found.
TEST(FilesBbsLineTest, ABlankOrABreakAnywhereInATextOfAnyLength) {
  // Lengths up to 40 cover names on both sides of the sixteen-byte limit and descriptions that are
  // shorter than a step, whole steps, or end in an overlapping one: 40 bytes are copied from 0, 16
  // and 24.
  for (const char odd : {' ', '\0', '\r', '\n', '\x1a', '\t', '\x1b'}) {
    const char shown = odd == ' ' || odd == '\0' ? '\0' : ' ';  // '\0': dropped from a name
    for (size_t size = 1; size <= 40; ++size) {
      for (size_t at = 0; at < size; ++at) {
        std::string text(size, 'x');
        text[at] = odd;
        std::string name = text;  // longer than a list entry's name too
        std::string expected_name = name;
        if (at < name.size()) {
          if (shown == '\0') {
            expected_name.erase(at, 1);
          } else {
            expected_name[at] = shown;
          }
        }
        // Dropping comes before padding: a 13-character name that loses one gets one blank, while
        // a 14-character name that loses one gets none.
        if (expected_name.size() < 13) expected_name.resize(13, ' ');
        std::string expected_description = text;
        expected_description[at] = ' ';  // a blank stays, every control byte becomes one
        EXPECT_EQ(FilesBbsLine(name, "D"), expected_name + "D") << int(odd) << " at " << at << " of " << size;
        // The one-letter name takes the short clean path, so here the description starts right
        // after a block of which just 13 bytes count.
        EXPECT_EQ(FilesBbsLine("A", text), "A            " + expected_description)
            << int(odd) << " at " << at << " of " << size;
      }
    }
  }
}

// The time is unsigned and the limit signed, so the same 16 bits print differently: 40000 as a
// limit is 40000 - 65536 = -25536.
TEST(LimitsLineTest, ThreeNumbersSeparatedByBlanks) {
  const struct {
    int level;
    uint16_t time;
    int16_t limit;
    const char* line;
  } cases[] = {
      {0, 0, 500, "0 0 500"},
      {10, 40000, static_cast<int16_t>(40000), "10 40000 -25536"},
      {255, 65535, -32768, "255 65535 -32768"},
      {100, 60, 32767, "100 60 32767"},
  };
  for (const auto& c : cases) EXPECT_EQ(LimitsLine(c.level, c.time, c.limit), c.line);
}

}  // namespace
}  // namespace bront
