/*
 * Checks DecodeField, TerminalText and JsonText on small records built in memory. One
 * parameterized test covers the kinds of field that give a single line: each case holds a
 * descriptor, the bytes at its offset, and the expected JSON and text. Separate tests cover what
 * does not fit that pattern: masked passwords, damaged or missing fields that add notes, and
 * blocks that give several lines.
 */
#include "tools/field_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/quick_cfg.h"
#include "tools/dump_tables.h"

namespace bront {
namespace {

// A record of `size` zero bytes with `bytes` placed at `offset`.
std::vector<uint8_t> RecordWith(size_t size, size_t offset, std::vector<uint8_t> bytes) {
  // Zero filling lets a case give fewer bytes than its field takes. The bytes must fit behind
  // offset, as the copy below does not check.
  std::vector<uint8_t> record(size, 0);
  std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
  return record;
}

struct ValueCase {
  const char* name;
  DumpField field;
  std::vector<uint8_t> bytes;  // at the field's offset
  // Compared as a JSON value, so its type counts: 300 is not "300".
  DumpJson json;
  std::string text;            // the first text line's value
};

class FieldValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FieldValueTest, DecodesAsJsonAndText) {
  const ValueCase& c = GetParam();
  std::vector<uint8_t> record = RecordWith(64, FieldOffset(c.field.field), c.bytes);
  DecodedField decoded = DecodeField(record, c.field, DecodeSettings{});
  EXPECT_EQ(decoded.json, c.json) << decoded.json.dump();
  // Fatal, unlike the checks around it: without a line, lines[0] below would read past the end.
  ASSERT_FALSE(decoded.lines.empty());
  EXPECT_EQ(decoded.lines[0].label, c.field.name);
  EXPECT_EQ(decoded.lines[0].value, c.text);
  // A well-formed field must not add a note, or its record would count as damaged in the dump.
  EXPECT_TRUE(decoded.notes.empty());
}

using json = DumpJson;

// Multi-byte values are low byte first: 2C 01 is 300. A real has its exponent in the first byte
// and its sign in the top bit of the last, so 81 gives 1, 80 gives 0.5, and a zero exponent gives
// 0 whatever follows. The X after BOB proves that the length byte ends the string. "\x03" and "5A"
// are separate literals because the hex escape would otherwise take in the 5 and the A. Case names
// become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldValueTest,
    ::testing::Values(
        ValueCase{"byte", {"byte", ByteField{3}}, {200}, 200, "200"},
        ValueCase{"hex_byte", {"bits", ByteField{3}, Shown::kHexByte}, {0x3C}, 60, "60 (0x3C)"},
        ValueCase{"char", {"letter", CharField{1}}, {'@'}, "@", "'@'"},
        ValueCase{"char_control", {"letter", CharField{1}}, {3}, "\x03", "'\\x03'"},
        ValueCase{"word", {"word", WordField{4}}, {0x2C, 0x01}, 300, "300"},
        ValueCase{"int_negative", {"int", IntField{4}}, {0xFF, 0xFF}, -1, "-1"},
        ValueCase{"long", {"long", LongField{4}}, {0x00, 0x00, 0x00, 0x80}, INT32_MIN, "-2147483648"},
        ValueCase{"real_one", {"real", RealField{8}}, {0x81, 0, 0, 0, 0, 0}, 1.0, "1"},
        ValueCase{"real_minus_two", {"real", RealField{8}}, {0x82, 0, 0, 0, 0, 0x80}, -2.0, "-2"},
        ValueCase{"real_half", {"real", RealField{8}}, {0x80, 0, 0, 0, 0, 0}, 0.5, "0.5"},
        ValueCase{"real_zero_exponent", {"real", RealField{8}}, {0, 9, 9, 9, 9, 9}, 0.0, "0"},
        ValueCase{"date", {"date", WordField{2}, Shown::kDate}, {0x67, 0xBC}, "03-07-1994", "03-07-1994"},
        ValueCase{"date_zero", {"date", WordField{2}, Shown::kDate}, {0, 0}, "00-00-1900", "00-00-1900"},
        ValueCase{"time", {"time", WordField{2}, Shown::kTime}, {0xA3, 0x48}, "09:05:06", "09:05:06"},
        ValueCase{"string", {"name", StringField{0, 10}}, {3, 'B', 'O', 'B', 'X'}, "BOB", "\"BOB\""},
        ValueCase{"string_cp437", {"name", StringField{0, 10}}, {2, 0x82, 0xC9}, "é╔", "\"é╔\""},
        ValueCase{"string_colour_code", {"name", StringField{0, 10}}, {3, 3, '5', 'A'}, "\x03" "5A",
                  "\"\\x035A\""},
        ValueCase{"flags", {"flags", FlagSetField{4}}, {0x02, 0, 0, 0x04}, "AZ", "AZ"},
        ValueCase{"flags_none", {"flags", FlagSetField{4}}, {0x01, 0, 0, 0}, "", "(none)"},
        ValueCase{"options", {"options", OptionSetField{4}}, {0x02, 0x00, 0x81}, json::array({1, 16, 23}),
                  "1 16 23"},
        ValueCase{"address", {"address", AddressField{8}}, {1, 0, 0xEA, 0, 56, 0, 0xFF, 0xFF},
                  "1:234/56.-1", "1:234/56.-1"},
        ValueCase{"access", {"access", AccessField{8}}, {20, 0, 0x03, 0, 0, 0x04},
                  json({{"level", 20}, {"flags", {"A1", "A2", "D3"}}}), "level 20, flags A1 A2 D3"},
        ValueCase{"qbbs_flags", {"flags", QbbsFlagsField{8}}, {0x01, 0x80, 0, 0}, json::array({"A1", "B8"}),
                  "A1 B8"},
        ValueCase{"block", {"block", BlockField{8, 3}}, {0xAB, 0, 1}, "AB 00 01", "AB 00 01"},
        ValueCase{"block_zero", {"block", BlockField{8, 3}}, {}, "00 00 00", "(3 zero bytes)"},
        ValueCase{"fixed_text", {"pattern", BlockField{8, 4}, Shown::kFixedText}, {'X', '-', '-', '-'}, "X---",
                  "\"X---\""}),
    [](const ::testing::TestParamInfo<ValueCase>& param_info) { return std::string(param_info.param.name); });

TEST(FieldValueTest, PasswordsAreMaskedUnlessAskedFor) {
  DumpField field{"Password", StringField{0, 15}, Shown::kPassword};
  // The record is exactly as large as the field: one length byte and 15 characters.
  std::vector<uint8_t> record = RecordWith(16, 0, {6, 'S', 'E', 'C', 'R', 'E', 'T'});
  DecodedField masked = DecodeField(record, field, DecodeSettings{false});
  EXPECT_EQ(masked.json, "********");
  EXPECT_EQ(masked.lines[0].value, "********");
  DecodedField shown = DecodeField(record, field, DecodeSettings{true});
  EXPECT_EQ(shown.json, "SECRET");
  // An empty password is shown as empty: there is nothing to hide.
  std::vector<uint8_t> empty(16, 0);
  EXPECT_EQ(DecodeField(empty, field, DecodeSettings{false}).json, "");
}

TEST(FieldValueTest, OverlongLengthByteReadsTheFieldAndIsNoted) {
  DumpField field{"Name", StringField{0, 4}};
  // The field ends at D: one length byte and four characters. E and F follow so that a read going
  // by the length byte 200 would show up in the result.
  std::vector<uint8_t> record = {200, 'A', 'B', 'C', 'D', 'E', 'F'};
  DecodedField decoded = DecodeField(record, field, DecodeSettings{});
  EXPECT_EQ(decoded.json, "ABCD");
  ASSERT_EQ(decoded.notes.size(), 1u);
  EXPECT_NE(decoded.notes[0].find("length byte 200"), std::string::npos);
}

TEST(FieldValueTest, FieldBeyondTheRecordIsNotedNotRead) {
  DumpField field{"Far", WordField{10}};
  // One byte short: the word needs bytes 10 and 11, and the record ends with byte 10.
  std::vector<uint8_t> record(11, 0);
  DecodedField decoded = DecodeField(record, field, DecodeSettings{});
  // Null, not 0, so a script can tell an unread field from a zero one.
  EXPECT_TRUE(decoded.json.is_null());
  EXPECT_EQ(decoded.notes.size(), 1u);
}

TEST(FieldValueTest, LevelTablesAreShownEightLevelsToALineInColumns) {
  // 256 levels of two bytes, which makes 256 / 8 = 32 lines.
  std::vector<uint8_t> record(512, 0);
  record[2 * 10] = 0x2C;  // level 10: 300
  record[2 * 10 + 1] = 0x01;
  record[2 * 15] = 0xFF;  // level 15: 65535 unsigned or -1 signed
  record[2 * 15 + 1] = 0xFF;
  record[2 * 255] = 0x40;  // level 255: 0x9C40, 40000 unsigned or -25536 signed
  record[2 * 255 + 1] = 0x9C;
  DecodedField unsigned_words = DecodeField(record, {"LevelTime", BlockField{0, 512}, Shown::kLevelWords}, {});
  ASSERT_EQ(unsigned_words.json.size(), 256u);
  EXPECT_EQ(unsigned_words.json[10], 300);
  EXPECT_EQ(unsigned_words.json[255], 40000);
  ASSERT_EQ(unsigned_words.lines.size(), 32u);
  EXPECT_EQ(unsigned_words.lines[0].label, "LevelTime[0..7]");
  EXPECT_EQ(unsigned_words.lines[0].value, "    0     0     0     0     0     0     0     0");
  EXPECT_EQ(unsigned_words.lines[1].label, "LevelTime[8..15]");
  // Level 10 is the third column and level 15 the last. Each number is padded to five places and
  // one space parts the columns, 47 characters in all.
  EXPECT_EQ(unsigned_words.lines[1].value, "    0     0   300     0     0     0     0 65535");
  EXPECT_EQ(unsigned_words.lines[31].label, "LevelTime[248..255]");
  EXPECT_EQ(unsigned_words.lines[31].value, "    0     0     0     0     0     0     0 40000");
  DecodedField signed_words = DecodeField(record, {"Limits", BlockField{0, 512}, Shown::kSignedLevelWords}, {});
  EXPECT_EQ(signed_words.json[255], -25536);
  ASSERT_EQ(signed_words.lines.size(), 32u);
  EXPECT_EQ(signed_words.lines[1].value, "    0     0   300     0     0     0     0    -1");
  EXPECT_EQ(signed_words.lines[31].label, "Limits[248..255]");
  // Six characters, one more than the column width: the number is kept whole and the line is 48
  // characters long.
  EXPECT_EQ(signed_words.lines[31].value, "    0     0     0     0     0     0     0 -25536");
}

TEST(FieldValueTest, AShortLevelTableEndsWithAShortLine) {
  std::vector<uint8_t> record(20, 0);  // ten levels
  record[2 * 9] = 7;
  DecodedField words = DecodeField(record, {"LevelTime", BlockField{0, 20}, Shown::kLevelWords}, {});
  ASSERT_EQ(words.json.size(), 10u);
  ASSERT_EQ(words.lines.size(), 2u);
  // The second line holds levels 8 and 9 and is not padded out to eight columns.
  EXPECT_EQ(words.lines[1].label, "LevelTime[8..9]");
  EXPECT_EQ(words.lines[1].value, "    0     7");
}

TEST(FieldValueTest, AkaTableIsElevenAddressesFromFourColumns) {
  // As large as the whole record, since the table starts at byte 1333 and a field beyond the
  // record is not decoded.
  std::vector<uint8_t> record(QuickCfg::kSize, 0);
  auto put = [&](size_t offset, int16_t v) {
    record[offset] = static_cast<uint8_t>(v);
    record[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  };
  // The four columns start 22 bytes apart, eleven words each, so address 3 sits 6 bytes into each
  // of them.
  put(1333 + 2 * 3, 2);     // address 3: zone 2
  put(1355 + 2 * 3, 250);   // net 250
  put(1377 + 2 * 3, 12);    // node 12
  put(1399 + 2 * 3, 1);     // point 1
  const DumpField* aka = nullptr;
  // Takes the field from the layout table, so a wrong offset there fails this test too.
  for (const DumpField& f : LayoutForType("QUICKCFG.DAT")->fields)
    if (f.name == "AkaTable") aka = &f;
  ASSERT_NE(aka, nullptr);
  DecodedField decoded = DecodeField(record, *aka, {});
  ASSERT_EQ(decoded.json.size(), 11u);
  EXPECT_EQ(decoded.json[3], "2:250/12.1");
  EXPECT_EQ(decoded.json[0], "0:0/0.0");
  EXPECT_EQ(decoded.lines[3].label, "AkaTable[3]");
}

TEST(FieldValueTest, TextForTerminalsEscapesEveryControlByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string shown = TerminalText(all);
  // The glyphs are UTF-8 made of bytes from 128 up, so this check on single bytes does not trip
  // over them.
  for (char c : shown) {
    const uint8_t b = static_cast<uint8_t>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int{b} << " passed through";
  }
  // Only the escape byte is rewritten; without it the rest of the clear-screen sequence is plain
  // text.
  EXPECT_EQ(TerminalText("a\x1b[2Jb"), "a\\x1B[2Jb");
  EXPECT_EQ(TerminalText("\x7f"), "\\x7F");
  EXPECT_EQ(TerminalText("\xb0"), "░");
  EXPECT_EQ(JsonText("\xb0\x03"), "░\x03");
}

}  // namespace
}  // namespace bront
