#include "display/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/testing_records.h"
#include "platform/clock.h"

namespace bront {
namespace {

using namespace fixtures;

TagUser SampleUser() {
  TagUser u;
  PutString(u, 0, "JOHN DOE");          // Handle
  PutString(u, 37, "JOHN SMITH");       // RealName
  PutString(u, 74, "BIG.JOHN/X");
  PutString(u, 105, "Some TEXT");
  PutString(u, 136, "NEW YORK, NY");    // CityState
  PutString(u, 167, "mcDONALD");
  PutWord(u, 198, TagDateWord(1994, 3, 7));               // LastOnDate
  PutWord(u, 200, static_cast<uint16_t>(9 << 11 | 5 << 5 | 3));  // LastOnTime 09:05:06
  PutString(u, 219, "555-1234");        // HomePhone
  PutString(u, 232, "ZIPPY");
  PutString(u, 243, "555-9876");        // DataPhone
  PutString(u, 256, "alpha");
  PutString(u, 297, "beta");
  PutString(u, 338, "gamma");
  PutWord(u, 379, TagDateWord(2000, 12, 31));
  PutWord(u, 381, 0);
  PutBytes(u, 391, {'j', 'k', 'l', 'm'});
  PutReal(u, 446, kReal2Point5);
  PutReal(u, 452, kRealMinus2Point5);  // UploadK
  PutReal(u, 458, kReal2);             // DownloadK
  PutWord(u, 464, 0xFFFB);             // UserNumber -5
  PutWord(u, 472, 65535);              // Calls
  PutWord(u, 474, 7);                  // Uploads
  PutWord(u, 476, 12);                 // Downloads
  PutWord(u, 480, 1234);
  PutWord(u, 482, 60);                 // MinutesUsed
  PutWord(u, 484, 100);                // Credits
  PutWord(u, 486, 25);                 // Debits
  PutWord(u, 488, 488);
  PutWord(u, 490, 490);
  PutWord(u, 492, TagDateWord(1999, 1, 2));
  PutBytes(u, 497, {255, 98, 99, 50, 24, 2});  // SecLevel, 498, 499, 500, ScreenLines, 502
  PutBytes(u, 509, {0x02, 0, 0, 0x04});        // AccessFlags A and Z
  PutBytes(u, 513, {0x01, 0, 0x80});           // Options 0 and 23
  PutWord(u, 516, TagDateWord(1980, 6, 15));
  PutWord(u, 518, TagDateWord(2027, 12, 31));
  PutWord(u, 578, 578);
  return u;
}

TagStatus SampleStatus() {
  TagStatus s;
  PutString(s, 0, "C:\\TAG\\");        // PathA
  PutString(s, 260, "Joe Caller");     // LastCaller
  PutString(s, 341, "S341");
  PutBytes(s, 372, {2, 0, 0x18, 0x01, 5, 0, 0, 0});  // MainAddress 2:280/5.0
  PutString(s, 762, "C:\\PC\\");       // PathC
  PutString(s, 814, "D:\\TAG\\");      // PathD
  PutBytes(s, 856, {56, 57});
  PutString(s, 858, "The BOARD");      // SystemName
  PutString(s, 909, "JANE SYSOP");     // SysopName
  PutString(s, 987, "Z987");
  PutString(s, 1004, "V1004");
  PutReal(s, 3545, kReal2);
  PutReal(s, 3551, kReal2Point5);
  PutReal(s, 3557, kReal1);            // DownloadKToday
  PutWord(s, 3581, 3581);
  PutWord(s, 3583, 420);
  PutWord(s, 3585, 3585);              // CallCount
  PutWord(s, 3587, 3587);              // PostsToday
  PutWord(s, 3589, 3589);
  PutWord(s, 3591, 3591);
  PutWord(s, 3593, 3593);
  PutWord(s, 3603, 3603);
  PutWord(s, 3605, 3605);
  PutWord(s, 3607, 3607);              // DownloadsToday
  s.bytes[3628] = 3;                   // NodeNumber
  return s;
}

const FixedClock kAfternoon(LocalDateTime{2024, 3, 7, 14, 5, 9});

std::string Expand(std::string_view text, const Clock& clock = kAfternoon) {
  return ExpandMacros(text, SampleUser(), SampleStatus(), clock);
}

struct CodeCase {
  std::string code;
  std::string value;
};

TEST(ExpandMacros, UserCodes) {
  const std::string u(1, kUserCode);
  const std::vector<CodeCase> cases = {
      {u + "A", "Big.John/X"},       {u + "B", "1234"},          {u + "C", "New York, Ny"},
      {u + "D", "98"},               {u + "E", "A----------------------X"},
      {u + "F", "@A------------------------Z"},                  {u + "G", "01-02-1999"},
      {u + "H", "99"},               {u + "I", "578"},           {u + "J", "John Doe"},
      {u + "K", "mcdonald"},         {u + "L", "03-07-1994 09:05:06"},
      {u + "N", "06-15-1980"},       {u + "O", "12-31-2027"},    {u + "P", "555-1234"},
      {u + "R", "John Smith"},       {u + "S", "255"},           {u + "T", "Some TEXT"},
      {u + "U", "John "},            {u + "V", "555-9876"},      {u + "X", "24X50"},
      {u + "Z", "ZIPPY"},            {u + "1", "12"},            {u + "2", "2"},
      {u + "3", "7"},                {u + "4", "-3"},            {u + "5", "65535"},
      {u + "6", "3"},                {u + "7", "2"},             {u + "8", "60"},
      {u + "#", "-5"},               {u + "$", "100/25"},        {u + "^", "488"},
      {u + "@", "490"},              {u + "r", "John Smith"},    {u + "x", "24X50"},
      {u + "M", ""},                 {u + "Q", ""},              {u + "W", ""},
      {u + "9", ""},                 {u + "0", ""},              {u + "YA", "alpha"},
      {u + "YB", "beta"},            {u + "YC", "gamma"},        {u + "YD", "12-31-2000"},
      {u + "YE", "00-00-1900"},      {u + "YJ", "j"},            {u + "YK", "k"},
      {u + "YL", "l"},               {u + "YM", "m"},            {u + "YN", "555-1234"},
      {u + "yn", "555-1234"},        {u + "YF", ""},             {u + "YZ", ""},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Expand("<" + c.code + ">"), "<" + c.value + ">") << "code " << c.code.substr(1);
  }
}

TEST(ExpandMacros, SystemCodes) {
  const std::string s(1, kSystemCode);
  const std::vector<CodeCase> cases = {
      {s + "A", "C:\\TAG\\"},   {s + "B", "The BOARD"},  {s + "C", "Joe Caller"},
      {s + "D", "03/07/2024"},  {s + "E", "3603"},       {s + "G", "D:\\TAG\\"},
      {s + "H", "3605"},        {s + "I", "2:280/5.0"},  {s + "N", "2"},
      {s + "P", "S341"},        {s + "S", "Jane Sysop"}, {s + "T", "14:05:09"},
      {s + "U", "C:\\PC\\"},    {s + "V", "V1004"},      {s + "X", "3581"},
      {s + "Z", "Z987"},        {s + "1", "56"},         {s + "2", "57"},
      {s + "3", "3"},           {s + "4", "1"},          {s + "5", "3585"},
      {s + "6", "3587"},        {s + "7", "3589"},       {s + "8", "3591"},
      {s + "9", "3593"},        {s + "0", "3607"},       {s + "#", "3"},
      {s + "%", "50"},          {s + "!", "03/07/2024 14:05:09"},
      {s + "t", "14:05:09"},    {s + "F", ""},           {s + "Q", ""},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Expand("<" + c.code + ">"), "<" + c.value + ">") << "code " << c.code.substr(1);
  }
}

TEST(ExpandMacros, AddressPartsAreUnsigned) {
  TagStatus status = SampleStatus();
  PutBytes(status, 372, {0xFF, 0xFF, 0x18, 0x01, 5, 0, 0x01, 0x80});
  EXPECT_EQ(ExpandMacros("\x13I", SampleUser(), status, kAfternoon), "65535:280/5.32769");
}

TEST(ExpandMacros, PercentInTheFirstHourIsZero) {
  FixedClock midnight(LocalDateTime{2024, 3, 7, 0, 30, 0});
  EXPECT_EQ(Expand("\x13%", midnight), "0");
  FixedClock one_am(LocalDateTime{2024, 3, 7, 1, 0, 0});
  EXPECT_EQ(Expand("\x13%", one_am), "700");  // 420 minutes against 60
}

TEST(ExpandMacros, DateAndTimeHaveLeadingZeros) {
  FixedClock morning(LocalDateTime{2031, 1, 2, 3, 4, 5});
  EXPECT_EQ(Expand("\x13!", morning), "01/02/2031 03:04:05");
}

// Counts the calls, to show the clock is read once for a whole text.
class CountingClock : public Clock {
 public:
  LocalDateTime Now() const override {
    ++calls;
    return LocalDateTime{2024, 3, 7, 14, 5, static_cast<int>(calls)};
  }
  mutable int calls = 0;
};

TEST(ExpandMacros, TakesTheClockOncePerText) {
  CountingClock clock;
  EXPECT_EQ(Expand("\x13T \x13T \x13!", clock), "14:05:01 14:05:01 03/07/2024 14:05:01");
  EXPECT_EQ(clock.calls, 1);
}

struct TextCase {
  std::string text;
  std::string expanded;
};

TEST(ExpandMacros, EdgesOfTheScan) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"AB\x15", "AB"},     // a code byte in the last position is removed
      {"AB\x13", "AB"},
      {"AB\x15Y", "AB"},    // three-character code cut short
      {"\x15R\x15J", "John SmithJohn Doe"},
      // A code right after a code whose value is empty is stepped over: the
      // scan moves on past the position where the first value would start.
      {"\x15M\x15R", "\x15R"},
      {"\x03" "4\x15S", "\x03" "4255"},  // colour codes are left for the engine
  };
  for (const TextCase& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
}

TEST(ExpandMacros, FirstNameNeedsABlank) {
  TagUser user = SampleUser();
  PutString(user, 37, "MADONNA");
  EXPECT_EQ(ExpandMacros("[\x15U]", user, SampleStatus(), kAfternoon), "[]");
}

TEST(ExpandMacros, ColumnCodes) {
  const std::vector<TextCase> cases = {
      {"ABCD\x14" "20X", "ABCD" + std::string(15, ' ') + "X"},
      {"ABCD\x14" "20X\x14" "30Y", "ABCD" + std::string(15, ' ') + "X" + std::string(9, ' ') + "Y"},
      {"0123456789\x14" "05Z", "0123456789Z"},   // target left of the column: nothing
      {"0123456789\x14" "11Z", "0123456789Z"},   // already there
      {"0123456789\x14" "12Z", "0123456789 Z"},
      {"\x03" "1AB\x14" "05X", "\x03" "1AB  X"},  // a colour code counts 0
      {"AB\r\nCD\x14" "08X", "AB\r\nCD     X"},   // CR and LF count -1 each: column 2
      {"\x14" " 5X", "    X"},                  // leading blank allowed
      {"\x14" "x5X", "X"},                      // not a number: 0
      {"\x14" "5 X", "X"},                      // trailing blank: not a number
      {"AB\x14", "AB\x14"},                     // last position never examined
      {"AB\x14" "9", "AB      "},                // only one character left to read: column 9
  };
  for (const TextCase& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
}

// A value is inserted after its code and cut at 255 characters before the
// code is deleted: a full text ends as many characters short of 255 as the
// code was long.
TEST(ExpandMacros, ValuesAreCutAt255BeforeTheCodeGoes) {
  const std::vector<TextCase> cases = {
      // 256 characters, cut to 255 first; "John Smith" goes in at 253: "Joh" fits.
      {std::string(250, 'a') + "\x15R" + "tail", std::string(250, 'a') + "Joh"},
      {std::string(249, 'a') + "\x15YA" + "tail", std::string(249, 'a') + "alp"},
      {std::string(251, 'a') + "\x13" "B" + "x", std::string(251, 'a') + "Th"},
      {std::string(253, 'a') + "\x15M", std::string(253, 'a')},
      // Column 99 after two letters: 96 blanks after the code push all but
      // 154 of the 250 letters past 255; then the code goes.
      {"AB\x14" "99" + std::string(250, 'z'), "AB" + std::string(96, ' ') + std::string(154, 'z')},
  };
  for (const TextCase& c : cases) {
    std::string expanded = Expand(c.text);
    EXPECT_EQ(expanded, c.expanded) << c.text.size() << " characters";
  }
}

TEST(ExpandMacros, ColumnCodesNearTheLimit) {
  TagUser user = SampleUser();
  std::string column = std::string(200, 'b') + "\x14" "99" + "x";  // 98 - 200 - 1 < 1: nothing
  EXPECT_EQ(ExpandMacros(column, user, SampleStatus(), kAfternoon), std::string(200, 'b') + "x");
  std::string padded = "\r\n\r\n" + std::string(240, 'c') + "\x14" "99Z";
  // Four line-end bytes count -4: 99 - 236 - 1 < 1 inserts nothing either.
  EXPECT_EQ(ExpandMacros(padded, user, SampleStatus(), kAfternoon), "\r\n\r\n" + std::string(240, 'c') + "Z");
}

TEST(ExpandMacros, LongInputIsCutFirst) {
  std::string text(300, 'q');
  EXPECT_EQ(Expand(text), std::string(255, 'q'));
}

TEST(NameCase, Capitalisation) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {"JOHN SMITH", "John Smith"},
      {"jOHN", "john"},              // the first character is never changed
      {"a.b/c\\d e", "a.B/C\\D E"},
      {"X  Y", "X  Y"},
      {"O'NEIL-SMITH", "O'neil-smith"},
      {"ME. ", "Me. "},
      {"\xC4LFRED \x8E", "\xC4lfred \x8E"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(NameCase(c.text), c.expanded) << c.text;
}

}  // namespace
}  // namespace bront
