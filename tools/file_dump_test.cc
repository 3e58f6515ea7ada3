/*
 * Builds record files byte by byte in a temporary folder, runs DumpFiles on them and compares its
 * text, JSON, error messages and exit code with values worked out by hand. Parameterised suites
 * put a table of good files and a table of damaged ones through the same checks, and the single
 * tests cover options, masking, control bytes and noise. No state passes from one test to the
 * next, as each test that needs files makes its own folder. The last tests check the layout tables
 * themselves, which the first suite also uses to tell how many fields a record must show.
 */
#include "tools/file_dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "platform/testing_temp_folder.h"
#include "tools/dump_tables.h"

namespace bront {
namespace {

using nlohmann::json;

// Hand-made record bytes: `size` zeros with pieces placed at their offsets.
class Bytes {
 public:
  explicit Bytes(size_t size) : bytes_(size, '\0') {}
  // Replaces as many bytes as the piece has, so the record keeps its size as long as the piece
  // ends inside it. A piece running past the end would lengthen the record and shift the ones
  // joined after it, and an offset beyond the end throws std::out_of_range.
  Bytes& At(size_t offset, std::string_view piece) {
    bytes_.replace(offset, piece.size(), piece);
    return *this;
  }
  // A counted string: the length byte, then the text.
  Bytes& Text(size_t offset, std::string_view text) {
    // One byte holds the length, so the text may have at most 255 characters. Text(858, "Test
    // BBS!") puts 9 at offset 858 and the characters at 859 to 867; the bytes after them stay as
    // they were.
    return At(offset, std::string(1, static_cast<char>(text.size())) + std::string(text));
  }
  // Low byte first: 300 is 0x012C and goes in as 2C 01.
  Bytes& Word(size_t offset, uint16_t v) {
    return At(offset, std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
  }
  std::string str() const { return bytes_; }
  operator std::string() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string Concat(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& p : parts) all += p;
  return all;
}

struct Dumped {
  int exit_code;
  std::string out;
  std::string err;
};

Dumped DumpNow(const std::vector<std::string>& paths, const DumpOptions& options) {
  std::ostringstream out, err;
  int code = DumpFiles(paths, options, out, err);
  return {code, out.str(), err.str()};
}

DumpOptions Json() {
  DumpOptions options;
  options.json = true;
  return options;
}

// Newline is allowed because it ends the dump's lines; a tab counts as a control byte. The cast to
// unsigned matters where char is signed: 0xE2, the first byte of a box-drawing character in UTF-8,
// would be negative there and be taken for a value below 0x20.
bool HasControlBytes(const std::string& text) {
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
  }
  return false;
}

// --- Every kind of file -------------------------------------------------------

struct KindCase {
  const char* file_name;
  std::string bytes;
  int record;          // the record checked
  const char* field;   // a field of it
  // Null means that the value is not compared, as in the SLK.DAT row, whose field is an array of
  // 256 numbers.
  json value;          // its JSON value
  std::string text;    // and its whole text line
  size_t records;      // whole records in the file
};

// A text line as the dump writes it: the label in its column, then the value.
std::string Shown(std::string label, const std::string& value) {
  // Pads a short label with blanks and cuts one longer than 22 characters. The value therefore
  // starts at column 27, after 3 blanks, the label and 1 more blank.
  label.resize(22, ' ');
  return "   " + label + " " + value + "\n";
}

// Dates and flags show how bits are read. 0xBC67 splits into 94, 3 and 7 (seven, four and five
// bits), the date 03-07-1994. In USER.LST bit 1 is A and bit 26 is Z, so 02 00 00 04 reads AZ; in
// USERS.BBS bit 0 is A1, so 03 00 00 04 reads A1 A2 D3. These strings hold zero bytes and need
// their explicit length of 4, or they would end at the first zero. Rows with two records check the
// second one, which is found only if the record size is right.
std::vector<KindCase> KindCases() {
  return {
      {"STATUS.DAT", Bytes(6253).Text(858, "Test BBS!").Word(372, 1).Word(374, 2).Word(376, 3).Word(378, 4),
       0, "SystemName", "Test BBS!", Shown("SystemName", "\"Test BBS!\""), 1},
      {"STATUS.DAT", Bytes(6253).Word(372, 1).Word(374, 234).Word(376, 56), 0, "MainAddress", "1:234/56.0",
       Shown("MainAddress", "1:234/56.0"), 1},
      {"USER.LST", Concat({Bytes(585), Bytes(585).Text(0, "Ann").Word(198, 0xBC67)}), 1, "LastOnDate",
       "03-07-1994", Shown("LastOnDate", "03-07-1994"), 2},
      {"USER.LST", Concat({Bytes(585), Bytes(585).At(509, std::string("\x02\0\0\x04", 4))}), 1, "AccessFlags", "AZ",
       Shown("AccessFlags", "AZ"), 2},
      {"user.lst", Concat({Bytes(585).Text(0, "Bob")}), 0, "Handle", "Bob", "\"Bob\"", 1},
      {"MODEM.DAT", Bytes(4372).Text(3466, "ATZ^M"), 0, "InitString", "ATZ^M", Shown("InitString", "\"ATZ^M\""), 1},
      {"MBOARDS.DAT", Bytes(505).Text(0, "General").Word(464, 77).Word(466, 1).Word(468, 100), 0, "Address",
       "77:1/100.0", Shown("Address", "77:1/100.0"), 1},
      {"FBOARDS.DAT", Concat({Bytes(132), Bytes(132).Text(40, "@NEW")}), 1, "ListName", "@NEW", "\"@NEW\"", 2},
      {"NEW.DIR", Concat({Bytes(147), Bytes(147).Text(0, "FOO.ZIP").Text(13, "A tool")}), 1, "FileName", "FOO.ZIP",
       Shown("FileName", "\"FOO.ZIP\""), 2},
      {"files.dir", Concat({Bytes(147), Bytes(147).Text(13, "Text")}), 1, "Description", "Text", "\"Text\"", 2},
      {"SLK.DAT", Bytes(512).Word(20, 300), 0, "Limits", nullptr, Shown("Limits[8..15]", "    0     0   300     0     0     0     0     0"), 1},
      {"USERS.BBS", Bytes(158).Text(0, "Ann Smith").At(120, std::string("\x03\0\0\x04", 4)), 0, "Flags",
       json::array({"A1", "A2", "D3"}), Shown("Flags", "A1 A2 D3"), 1},
      {"ALIAS.BBS", Concat({Bytes(36).Text(0, "EMPTYRECORD"), Bytes(36).Text(0, "Annie")}), 1, "Name", "Annie",
       "\"Annie\"", 2},
      {"EXITINFO.BBS", Bytes(644).Text(241, "Ann Smith").Word(445, 0xFFFF), 0, "UserIndex", -1,
       Shown("UserIndex", "-1"), 1},
      {"DOORBASE.DAT", Bytes(64).At(0, "DBAS\x01").Text(8, "Ann Smith").Word(6, 7).Word(50, 32000), 0, "Credit", 32000,
       Shown("Credit", "32000"), 1},
      {"doorbase.dat", Bytes(64).At(0, "DBAS\x01").Text(8, "Ann Smith").Word(6, 7), 0, "RecordNumber", 7,
       Shown("RecordNumber", "7"), 1},
      {"QUICKCFG.DAT", Bytes(2084).Text(1479, "Node BBS").Word(0, 3), 0, "SystemName", "Node BBS",
       Shown("SystemName", "\"Node BBS\""), 1},
      {"MSGCFG.DAT", Concat({Bytes(148), Bytes(148).Text(0, "Echo").At(45, "\x03")}), 1, "AkaIndex", 3,
       Shown("AkaIndex", "3"), 2},
      {"FILECFG.DAT", Bytes(234).Text(0, "Files").Word(204, 20).At(206, "\x03"), 0, "FirstSecurity",
       json({{"level", 20}, {"flags", {"A1", "A2"}}}), Shown("FirstSecurity", "level 20, flags A1 A2"), 1},
  };
}

class DumpKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DumpKindTest, JsonParsesBackWithTheField) {
  const KindCase& c = GetParam();
  testing::TempFolder folder;
  folder.MakeFile(c.file_name, c.bytes);
  Dumped dumped = DumpNow({folder.Host(c.file_name)}, Json());
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  json parsed = json::parse(dumped.out);
  EXPECT_EQ(parsed["problems"], json::array());
  EXPECT_EQ(parsed["record_count"], c.records);
  ASSERT_EQ(parsed["records"].size(), c.records);
  const json& record = parsed["records"][c.record];
  EXPECT_EQ(record["record"], c.record);
  if (!c.value.is_null()) {
    EXPECT_EQ(record["fields"][c.field], c.value) << record["fields"].dump();
  }
  // Every field of the table is there.
  const RecordLayout* layout = LayoutForFileName(c.file_name);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(parsed["type"], std::string(layout->type));
  EXPECT_EQ(record["fields"].size(), layout->fields.size());
}

TEST_P(DumpKindTest, TextShowsTheFieldSafely) {
  const KindCase& c = GetParam();
  testing::TempFolder folder;
  folder.MakeFile(c.file_name, c.bytes);
  Dumped dumped = DumpNow({folder.Host(c.file_name)}, DumpOptions{});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_NE(dumped.out.find(c.text), std::string::npos) << dumped.out;
  EXPECT_NE(dumped.out.find("-- record " + std::to_string(c.record)), std::string::npos);
  EXPECT_FALSE(HasControlBytes(dumped.out));
  EXPECT_EQ(dumped.err, "");
}

INSTANTIATE_TEST_SUITE_P(Files, DumpKindTest, ::testing::ValuesIn(KindCases()));

TEST(DumpTest, SlkLimitsAreSignedAndByLevel) {
  testing::TempFolder folder;
  // The table holds one word a level, so level 10 sits at offset 20 and level 11 at 22. 0x9C40 is
  // 40000 unsigned and 40000 - 65536 = -25536 signed.
  folder.MakeFile("SLK.DAT", Bytes(512).Word(20, 300).Word(22, 0x9C40));
  Dumped dumped = DumpNow({folder.Host("SLK.DAT")}, Json());
  json limits = json::parse(dumped.out)["records"][0]["fields"]["Limits"];
  ASSERT_EQ(limits.size(), 256u);
  EXPECT_EQ(limits[10], 300);
  EXPECT_EQ(limits[11], -25536);
  EXPECT_EQ(limits[0], 0);
}

// Level tables at their widest (any unsigned word, signed words down to
// -9999) stay within an 80-column terminal.
TEST(DumpTest, LevelTableLinesFitEightyColumns) {
  struct Case {
    const char* file_name;
    size_t size;
    size_t table_offset;
    uint16_t word;
  };
  // 65535 and -9999 both take five characters. With eight values on a line that makes 3 + 22 + 1 +
  // 8 * 5 + 7 = 73 columns, the 7 being the blanks between the values.
  const Case cases[] = {{"STATUS.DAT", 6253, 3685, 65535}, {"SLK.DAT", 512, 0, static_cast<uint16_t>(-9999)}};
  for (const Case& c : cases) {
    Bytes bytes(c.size);
    for (size_t level = 0; level < 256; ++level) bytes.Word(c.table_offset + 2 * level, c.word);
    testing::TempFolder folder;
    folder.MakeFile(c.file_name, bytes);
    Dumped dumped = DumpNow({folder.Host(c.file_name)}, DumpOptions{});
    ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
    std::istringstream lines(dumped.out);
    int level_lines = 0;
    for (std::string line; std::getline(lines, line);) {
      // Level lines are known by the range in their label, such as Limits[8..15]. Lines that begin
      // with == are left out even if they contain two dots.
      if (line.find("..") == std::string::npos || line.rfind("==", 0) == 0) continue;
      ++level_lines;
      EXPECT_LE(line.size(), 80u) << c.file_name << ": " << line;
    }
    // 256 levels at eight a line make 32 lines. The lower bound keeps the width check from passing
    // merely because no line was recognised.
    EXPECT_GE(level_lines, 32) << c.file_name;
  }
}

TEST(DumpTest, ExitInfoShowsTheEmbeddedUserRecord) {
  testing::TempFolder folder;
  // The embedded record starts at offset 241, so the offsets of USERS.BBS are added to that: 62
  // for the password, 132 for the level. JSON nests it as an object under User, while the text
  // form joins the names, as in User.Name.
  folder.MakeFile("EXITINFO.BBS", Bytes(644).Text(241, "Ann Smith").Text(241 + 62, "PASS").Word(241 + 132, 20));
  Dumped dumped = DumpNow({folder.Host("EXITINFO.BBS")}, Json());
  json user = json::parse(dumped.out)["records"][0]["fields"]["User"];
  EXPECT_EQ(user["Name"], "Ann Smith");
  EXPECT_EQ(user["SecurityLevel"], 20);
  // Four letters come out as eight stars, so the mask does not tell how long the password is.
  EXPECT_EQ(user["Password"], "********");
  Dumped text = DumpNow({folder.Host("EXITINFO.BBS")}, DumpOptions{});
  EXPECT_NE(text.out.find(Shown("User.Name", "\"Ann Smith\"")), std::string::npos) << text.out;
}

// --- Passwords ----------------------------------------------------------------

TEST(DumpTest, PasswordsAreMaskedUnlessAskedFor) {
  testing::TempFolder folder;
  folder.MakeFile("USER.LST", Bytes(585).Text(202, "SWORDFISH"));
  folder.MakeFile("USERS.BBS", Bytes(158).Text(62, "SWORDFISH"));
  for (bool json_output : {false, true}) {
    DumpOptions options;
    options.json = json_output;
    // Both files go through one call, so the search for the plain word covers both kinds of record
    // at once; a single unmasked field in either would fail it.
    Dumped masked = DumpNow({folder.Host("USER.LST"), folder.Host("USERS.BBS")}, options);
    EXPECT_EQ(masked.out.find("SWORDFISH"), std::string::npos) << masked.out;
    EXPECT_NE(masked.out.find("********"), std::string::npos);
    options.show_passwords = true;
    Dumped shown = DumpNow({folder.Host("USER.LST"), folder.Host("USERS.BBS")}, options);
    EXPECT_NE(shown.out.find("SWORDFISH"), std::string::npos);
  }
}

// --- Choosing what is shown ---------------------------------------------------

TEST(DumpTest, OneRecordOnly) {
  testing::TempFolder folder;
  folder.MakeFile("USER.LST", Concat({Bytes(585).Text(0, "Zero"), Bytes(585).Text(0, "One"), Bytes(585).Text(0, "Two")}));
  DumpOptions options = Json();
  // Records are numbered from 0, so 2 is the third. The output array then has one element, but
  // that element still carries the number 2 from the file.
  options.record = 2;
  Dumped dumped = DumpNow({folder.Host("USER.LST")}, options);
  ASSERT_EQ(dumped.exit_code, 0);
  json parsed = json::parse(dumped.out);
  ASSERT_EQ(parsed["records"].size(), 1u);
  EXPECT_EQ(parsed["records"][0]["record"], 2);
  EXPECT_EQ(parsed["records"][0]["fields"]["Handle"], "Two");

  options.record = 3;
  Dumped missing = DumpNow({folder.Host("USER.LST")}, options);
  EXPECT_EQ(missing.exit_code, kDumpProblemExitCode);
  EXPECT_NE(missing.err.find("has no record 3 (records 0 to 2)"), std::string::npos) << missing.err;
  EXPECT_EQ(json::parse(missing.out)["records"].size(), 0u);
}

TEST(DumpTest, KindNamedWithAsForAnyFileName) {
  testing::TempFolder folder;
  folder.MakeFile("BACKUP.BIN", Bytes(585).Text(0, "Saved"));
  Dumped unknown = DumpNow({folder.Host("BACKUP.BIN")}, DumpOptions{});
  EXPECT_EQ(unknown.exit_code, kDumpProblemExitCode);
  EXPECT_NE(unknown.err.find("unknown kind of file"), std::string::npos);
  EXPECT_NE(unknown.err.find("--as"), std::string::npos);
  EXPECT_EQ(unknown.out, "");

  DumpOptions options;
  options.as_type = "user.lst";
  Dumped known = DumpNow({folder.Host("BACKUP.BIN")}, options);
  EXPECT_EQ(known.exit_code, 0) << known.err;
  EXPECT_NE(known.out.find("\"Saved\""), std::string::npos);

  options.as_type = "dir";
  folder.MakeFile("LIST.OLD", Concat({Bytes(147), Bytes(147).Text(0, "A.ZIP")}));
  Dumped list = DumpNow({folder.Host("LIST.OLD")}, options);
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find("the list's header"), std::string::npos);
}

TEST(DumpTest, ListHeaderIsShownAsAHeader) {
  testing::TempFolder folder;
  folder.MakeFile("NEW.DIR", Concat({Bytes(147).At(0, "\x05\x01"), Bytes(147).Text(0, "A.ZIP")}));
  Dumped text = DumpNow({folder.Host("NEW.DIR")}, DumpOptions{});
  EXPECT_NE(text.out.find("-- record 0: the list's header, not a file\n   05 01 00"), std::string::npos) << text.out;
  json parsed = json::parse(DumpNow({folder.Host("NEW.DIR")}, Json()).out);
  // Eight characters are three bytes in hex with the blanks between them. The header has no fields
  // member, so a reader of this JSON must test for it before using record 0 of a list.
  EXPECT_EQ(parsed["records"][0]["header"].get<std::string>().substr(0, 8), "05 01 00");
  EXPECT_FALSE(parsed["records"][0].contains("fields"));
  EXPECT_EQ(parsed["records"][1]["fields"]["FileName"], "A.ZIP");
}

TEST(DumpTest, RecordOfZerosIsOneLineInText) {
  testing::TempFolder folder;
  folder.MakeFile("MSGCFG.DAT", Concat({Bytes(148).Text(0, "Used"), Bytes(148)}));
  Dumped dumped = DumpNow({folder.Host("MSGCFG.DAT")}, DumpOptions{});
  EXPECT_NE(dumped.out.find("-- record 1: all 148 bytes zero (not in use)"), std::string::npos) << dumped.out;
}

TEST(DumpTest, SeveralFilesInJsonAreAnArray) {
  testing::TempFolder folder;
  folder.MakeFile("ALIAS.BBS", Bytes(36).Text(0, "A"));
  folder.MakeFile("SLK.DAT", Bytes(512));
  Dumped dumped = DumpNow({folder.Host("ALIAS.BBS"), folder.Host("SLK.DAT"), folder.Host("NOPE.DAT")}, Json());
  EXPECT_EQ(dumped.exit_code, kDumpProblemExitCode);  // the third does not exist
  // Several paths give an array, where a single path gives one object. A file that cannot be read
  // still gets its element, with a null type and one problem, so positions match the order of the
  // paths.
  json parsed = json::parse(dumped.out);
  ASSERT_TRUE(parsed.is_array());
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0]["type"], "ALIAS.BBS");
  EXPECT_EQ(parsed[1]["type"], "SLK.DAT");
  EXPECT_TRUE(parsed[2]["type"].is_null());
  EXPECT_EQ(parsed[2]["problems"].size(), 1u);
}

// --- Damaged, short and unknown files -----------------------------------------

struct DamageCase {
  // Becomes part of the test's name through the lambda at the end of the list below, so it must be
  // unique and consist of letters, digits and underscores.
  const char* name;
  const char* file_name;
  std::string bytes;
  size_t records_shown;
  const char* message;
};

class DumpDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DumpDamageTest, ToldClearlyWithAProblemExit) {
  const DamageCase& c = GetParam();
  testing::TempFolder folder;
  folder.MakeFile(c.file_name, c.bytes);
  for (bool json_output : {false, true}) {
    DumpOptions options;
    options.json = json_output;
    Dumped dumped = DumpNow({folder.Host(c.file_name)}, options);
    EXPECT_EQ(dumped.exit_code, kDumpProblemExitCode);
    EXPECT_NE(dumped.err.find(c.message), std::string::npos) << dumped.err;
    EXPECT_NE(dumped.err.find(c.file_name), std::string::npos) << "the message names the file";
    if (json_output) {
      json parsed = json::parse(dumped.out);
      EXPECT_EQ(parsed["records"].size(), c.records_shown);
      ASSERT_FALSE(parsed["problems"].empty());
      EXPECT_NE(parsed["problems"][0].get<std::string>().find(c.message), std::string::npos);
    }
  }
}

// The counts follow from whole records: 685 bytes are one record of 585 and 100 left over, so one
// is shown, while 146 bytes are less than one of 147 and show none. The byte 0xF0 claims a text of
// 240 characters inside a 36-byte record; that record is shown and also reported as damaged. DIR
// alone has no base name before an extension and so is no list.
INSTANTIATE_TEST_SUITE_P(
    Files, DumpDamageTest,
    ::testing::Values(
        DamageCase{"short_status", "STATUS.DAT", std::string(100, 'x'), 0, "100 bytes, shorter than its one record of 6253"},
        DamageCase{"empty_exitinfo", "EXITINFO.BBS", "", 0, "0 bytes, shorter than its one record of 644"},
        DamageCase{"short_slk", "SLK.DAT", std::string(511, '\0'), 0, "shorter than its one record of 512"},
        DamageCase{"long_quickcfg", "QUICKCFG.DAT", std::string(2085, '\0'), 1, "the 1 bytes after its one record"},
        DamageCase{"partial_user", "USER.LST", std::string(585 + 100, '\0'), 1,
                   "685 bytes is not a whole number of 585-byte records: the last 100 bytes"},
        DamageCase{"short_list", "OLD.DIR", std::string(146, '\0'), 0, "not a whole number of 147-byte records"},
        DamageCase{"overlong_length_byte", "ALIAS.BBS", Bytes(36).At(0, "\xF0"), 1, "1 record shows damage"},
        DamageCase{"unknown_name", "README.TXT", "hello", 0, "unknown kind of file"},
        DamageCase{"list_without_base_name", "DIR", std::string(147, '\0'), 0, "unknown kind of file"}),
    [](const ::testing::TestParamInfo<DamageCase>& param_info) { return std::string(param_info.param.name); });

TEST(DumpTest, MissingFileAndFolderAreTold) {
  testing::TempFolder folder;
  folder.MakeDir("USER.LST");
  Dumped folder_dump = DumpNow({folder.Host("USER.LST")}, DumpOptions{});
  EXPECT_EQ(folder_dump.exit_code, kDumpProblemExitCode);
  EXPECT_NE(folder_dump.err.find("not a regular file"), std::string::npos);
  Dumped missing = DumpNow({folder.Host("STATUS.DAT")}, DumpOptions{});
  EXPECT_EQ(missing.exit_code, kDumpProblemExitCode);
  EXPECT_NE(missing.err.find("cannot read it"), std::string::npos) << missing.err;
}

TEST(DumpTest, ControlBytesFromAFileNeverReachTheTerminal) {
  // The literal below is written in two parts because a hex escape takes every hex digit that
  // follows: \x035 would be the single byte 0x35. In the text form the control bytes become
  // visible escapes, and the bytes C9 and CD become UTF-8 box characters.
  testing::TempFolder folder;
  // A handle that would clear the screen and ring the bell, a colour code, and CP437 box drawing.
  folder.MakeFile("USER.LST", Bytes(585).Text(0, "\x1b[2J\x07\x03" "5Hi\xC9\xCD"));
  Dumped dumped = DumpNow({folder.Host("USER.LST")}, DumpOptions{});
  EXPECT_FALSE(HasControlBytes(dumped.out));
  EXPECT_NE(dumped.out.find("\"\\x1B[2J\\x07\\x035Hi╔═\""), std::string::npos) << dumped.out;
  // JSON keeps the characters exactly, escaped the JSON way.
  json parsed = json::parse(DumpNow({folder.Host("USER.LST")}, Json()).out);
  EXPECT_EQ(parsed["records"][0]["fields"]["Handle"], "\x1b[2J\x07\x03" "5Hi╔═");
}

TEST(DumpTest, AnyBytesAsAnyKindNeverBreakTheDump) {
  // Deterministic noise of awkward lengths, read as every kind of file.
  uint64_t state = 12345;
  // A linear congruential generator with a fixed start, so a failure can be repeated. The top byte
  // is used because the low bits of such a generator repeat after few steps; the multiplication is
  // meant to wrap at 64 bits.
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint8_t>(state >> 56);
  };
  testing::TempFolder folder;
  for (const RecordLayout& layout : AllLayouts()) {
    // Empty, far too short, one byte short, exact, and two whole records with 7 bytes left over.
    // For the 36-byte record of ALIAS.BBS that is 0, 1, 35, 36 and 79 bytes.
    for (size_t length : {size_t{0}, size_t{1}, layout.record_size - 1, layout.record_size, 2 * layout.record_size + 7}) {
      std::string noise;
      for (size_t i = 0; i < length; ++i) noise.push_back(static_cast<char>(next()));
      folder.MakeFile("NOISE", noise);
      DumpOptions options;
      options.as_type = std::string(layout.type);
      Dumped text = DumpNow({folder.Host("NOISE")}, options);
      // Noise can happen to form a valid file, so either exit code is right. What must hold is
      // that the text has no control bytes and that the JSON parses, which also requires valid
      // UTF-8.
      EXPECT_TRUE(text.exit_code == 0 || text.exit_code == kDumpProblemExitCode);
      EXPECT_FALSE(HasControlBytes(text.out)) << layout.type << " " << length;
      options.json = true;
      Dumped as_json = DumpNow({folder.Host("NOISE")}, options);
      json parsed;
      EXPECT_NO_THROW(parsed = json::parse(as_json.out)) << layout.type << " " << length << "\n" << as_json.out;
    }
  }
}

TEST(DumpTablesTest, EveryFieldLiesInsideItsRecordInOffsetOrder) {
  for (const RecordLayout& layout : AllLayouts()) {
    size_t previous_end = 0;
    for (const DumpField& field : layout.fields) {
      EXPECT_LE(FieldEnd(field.field), layout.record_size) << layout.type << " " << field.name;
      // Gaps between fields are allowed, overlaps are not: FieldEnd is the first byte after a
      // field, so the next may start exactly there. The tables must stay in offset order, since
      // previous_end only knows the field just before.
      EXPECT_GE(FieldOffset(field.field), previous_end) << layout.type << " " << field.name << " overlaps";
      previous_end = FieldEnd(field.field);
    }
  }
}

TEST(DumpTablesTest, KindsFollowFromNamesInAnyCase) {
  EXPECT_EQ(LayoutForFileName("user.lst")->type, "USER.LST");
  EXPECT_EQ(LayoutForFileName("Status.Dat")->type, "STATUS.DAT");
  EXPECT_EQ(LayoutForFileName("newfiles.dir")->type, "DIR");
  EXPECT_EQ(LayoutForFileName("USERS.BBS")->record_size, 158u);
  EXPECT_EQ(LayoutForFileName("USER.LST.BAK"), nullptr);
  EXPECT_EQ(LayoutForFileName(".DIR"), nullptr);
  EXPECT_EQ(LayoutForType("*.dir")->type, "DIR");
  EXPECT_EQ(LayoutForType("NONSENSE"), nullptr);
  EXPECT_EQ(LayoutForFileName("doorbase.dat")->record_size, 64u);
  // Guards the number of kinds. A kind added to the tables changes it and should also get a row in
  // KindCases, which has at least one for each of the 14.
  EXPECT_EQ(AllLayouts().size(), 14u);
}

}  // namespace
}  // namespace bront
