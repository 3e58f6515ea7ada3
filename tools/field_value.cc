/*
 * Turns one field of a record's bytes into a JSON value, labelled text lines and notes about
 * damage. DecodeField checks that the field fits in the record, then visits its descriptor with a
 * Decoder, whose overload for that type reads the bytes and fills one DecodedField. The table
 * entry's shown value picks a special form where the type does not settle it; blocks can split
 * into several lines or, for an embedded user record, go back through DecodeField field by field.
 * Characters from the file pass through TerminalText for the lines and JsonText for the JSON, so
 * the two can differ.
 */
#include "tools/field_value.h"

#include <charconv>
#include <cstdio>

#include "display/cp437.h"
#include "formats/bytes.h"
#include "formats/calendar.h"
#include "formats/encodings.h"

namespace bront {

namespace {

constexpr int kLevels = 256;
// Eight levels a line, each right-aligned in five columns: any word (and a
// signed one down to -9999) keeps the dump's line, label included, within 80
// columns, and the columns line up from one line to the next.
constexpr int kLevelsPerLine = 8;
// A minimum, not a limit: a six-character number such as -25536 is written whole and makes its
// line one column longer.
constexpr size_t kLevelColumnWidth = 5;
constexpr int kAkaCount = 11;
// The same eight stars whatever the password's length, so the output does not give the length
// away.
constexpr const char* kMasked = "********";

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

std::string Number(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return "?";
  return std::string(text, end);
}

std::string AddressText(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// QuickBBS names its 32 flags A1..A8, B1..B8, C1..C8, D1..D8.
std::vector<std::string> QbbsFlagNames(const QbbsFlags& flags) {
  std::vector<std::string> names;
  for (int bit = 0; bit < 32; ++bit) {
    // Bit 26 gives 'A' + 3 = D and 26 % 8 + 1 = 3, so D3.
    if (flags.Has(bit)) names.push_back(std::string(1, static_cast<char>('A' + bit / 8)) + std::to_string(bit % 8 + 1));
  }
  return names;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view none) {
  if (parts.empty()) return std::string(none);
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += Hex2(b);
  }
  return text;
}

bool AllZero(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

// --- By descriptor type ------------------------------------------------------

struct Decoder {
  std::span<const uint8_t> record;
  const DumpField& entry;
  const DecodeSettings& settings;
  DecodedField out;

  // No bounds check here: the overloads rely on DecodeField having compared the field's end with
  // the record's size.
  const uint8_t* At(size_t offset) const { return record.data() + offset; }
  void Line(std::string value) { out.lines.push_back({std::string(entry.name), std::move(value)}); }
  void Line(std::string label, std::string value) { out.lines.push_back({std::move(label), std::move(value)}); }

  // Hides the free Number inside this struct, which is why the RealField overload has to write
  // bront::Number.
  void Number(int64_t value) {
    out.json = value;
    Line(std::to_string(value));
  }

  void operator()(ByteField f) {
    uint8_t value = *At(f.offset);
    if (entry.shown == Shown::kHexByte) {
      out.json = value;
      Line(std::to_string(value) + " (0x" + Hex2(value) + ")");
      return;
    }
    Number(value);
  }
  void operator()(CharField f) {
    std::string text(1, static_cast<char>(*At(f.offset)));
    out.json = JsonText(text);
    Line("'" + TerminalText(text) + "'");
  }
  void operator()(WordField f) {
    uint16_t value = GetU16(At(f.offset));
    // A packed date or time is text in the JSON too: the word 0xBC67 becomes "03-07-1994", and
    // zero becomes "00-00-1900" rather than null.
    if (entry.shown == Shown::kDate || entry.shown == Shown::kTime) {
      std::string text = entry.shown == Shown::kDate ? PackedDateText(value) : PackedTimeText(value);
      out.json = text;
      Line(text);
      return;
    }
    Number(value);
  }
  void operator()(IntField f) { Number(static_cast<int16_t>(GetU16(At(f.offset)))); }
  void operator()(LongField f) { Number(static_cast<int32_t>(GetU32(At(f.offset)))); }
  void operator()(RealField f) {
    double value = Real48::Decode(At(f.offset));
    out.json = value;
    Line(bront::Number(value));
  }
  void operator()(StringField f) {
    const uint8_t length = *At(f.offset);
    // An overlong length byte is noted but does not stop the decoding: with capacity 4 and length
    // byte 200, the four characters of the field are returned.
    if (length > f.capacity) {
      out.notes.push_back(std::string(entry.name) + ": length byte " + std::to_string(length) +
                          " is larger than the field (" + std::to_string(f.capacity) + "); read as the whole field");
    }
    std::string text = CountedString::Read(At(f.offset), f.capacity);
    // An empty password falls through and is shown as "", so a reader can tell that none is set.
    // The mask replaces the JSON value as well as the line.
    if (entry.shown == Shown::kPassword && !settings.show_passwords && !text.empty()) {
      out.json = kMasked;
      Line(kMasked);
      return;
    }
    out.json = JsonText(text);
    Line("\"" + TerminalText(text) + "\"");
  }
  void operator()(FlagSetField f) {
    FlagSet flags = FlagSet::FromBytes(At(f.offset));
    std::string letters;
    // Runs over the 31 characters from 'A' to '_' (95). Bytes 02 00 00 04 give "AZ"; bit 0 of the
    // first byte belongs to none of them, so 01 00 00 00 gives "(none)".
    for (int c = 'A'; c <= 95; ++c)
      if (flags.Has(static_cast<char>(c))) letters.push_back(static_cast<char>(c));
    out.json = letters;
    Line(letters.empty() ? "(none)" : letters);
  }
  void operator()(OptionSetField f) {
    OptionSet options = OptionSet::FromBytes(At(f.offset));
    // Made an array before the loop so that a field with no options set gives [] and not null.
    out.json = DumpJson::array();
    std::vector<std::string> numbers;
    for (int option = 0; option < 24; ++option) {
      if (!options.Has(option)) continue;
      out.json.push_back(option);
      numbers.push_back(std::to_string(option));
    }
    Line(Joined(numbers, "(none)"));
  }
  void operator()(AddressField f) {
    std::string text = AddressText(NetAddress::FromBytes(At(f.offset)));
    out.json = text;
    Line(text);
  }
  void operator()(AccessField f) {
    QbbsAccess access = QbbsAccess::FromBytes(At(f.offset));
    std::vector<std::string> flags = QbbsFlagNames(access.flags);
    out.json = {{"level", access.level}, {"flags", flags}};
    Line("level " + std::to_string(access.level) + ", flags " + Joined(flags, "(none)"));
  }
  void operator()(QbbsFlagsField f) {
    QbbsFlags flags;
    for (int i = 0; i < 4; ++i) flags.bytes[i] = *At(f.offset + static_cast<size_t>(i));
    std::vector<std::string> names = QbbsFlagNames(flags);
    out.json = names;
    Line(Joined(names, "(none)"));
  }
  void operator()(BlockField f) {
    std::span<const uint8_t> bytes = record.subspan(f.offset, f.size);
    switch (entry.shown) {
      case Shown::kLevelWords:
      case Shown::kSignedLevelWords:
        return LevelWords(bytes, entry.shown == Shown::kSignedLevelWords);
      case Shown::kColourSets:
        return ColourSets(bytes);
      case Shown::kAkaTable:
        return AkaTable(bytes);
      case Shown::kQbbsUser:
        return EmbeddedUser(bytes);
      case Shown::kFixedText: {
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        out.json = JsonText(text);
        Line("\"" + TerminalText(text) + "\"");
        return;
      }
      default:
        // The JSON keeps the full hex even when the line is shortened: three zero bytes are "00 00
        // 00" here and "(3 zero bytes)" in the text.
        out.json = HexBytes(bytes);
        Line(AllZero(bytes) ? "(" + std::to_string(bytes.size()) + " zero bytes)" : HexBytes(bytes));
        return;
    }
  }

  void LevelWords(std::span<const uint8_t> bytes, bool is_signed) {
    out.json = DumpJson::array();
    // A block shorter than 256 words gives fewer levels, and an odd last byte is left out: 20
    // bytes hold levels 0 to 9.
    const int count = std::min(kLevels, static_cast<int>(bytes.size() / 2));
    std::string row;
    for (int level = 0; level < count; ++level) {
      uint16_t word = GetU16(bytes.data() + 2 * level);
      int64_t value = is_signed ? int64_t{static_cast<int16_t>(word)} : int64_t{word};
      out.json.push_back(value);
      if (!row.empty()) row += ' ';
      std::string number = std::to_string(value);
      if (number.size() < kLevelColumnWidth) row.append(kLevelColumnWidth - number.size(), ' ');
      row += number;
      // A line ends after its eighth level or at the last level, so a short table keeps its tail.
      // Level 15 closes [8..15], since 15 - 15 % 8 = 8; with ten levels, level 9 closes [8..9].
      if (level % kLevelsPerLine == kLevelsPerLine - 1 || level == count - 1) {
        int first = level - level % kLevelsPerLine;
        Line(std::string(entry.name) + "[" + std::to_string(first) + ".." + std::to_string(level) + "]", row);
        row.clear();
      }
    }
  }

  void ColourSets(std::span<const uint8_t> bytes) {
    out.json = DumpJson::array();
    const size_t per_set = bytes.size() / 2;
    for (size_t set = 0; set < 2; ++set) {
      std::span<const uint8_t> one = bytes.subspan(set * per_set, per_set);
      out.json.push_back(std::vector<int>(one.begin(), one.end()));
      Line(std::string(entry.name) + "[" + std::to_string(set) + "]", HexBytes(one));
    }
  }

  void AkaTable(std::span<const uint8_t> bytes) {
    // Zones of all eleven first, then nets, nodes and points.
    out.json = DumpJson::array();
    // Each of the four parts has a quarter of the block. With 88 bytes a column is 22 bytes, so
    // address 3 takes its zone from byte 6, its net from 28, its node from 50 and its point from
    // 72. The loop also stops before a word would run into the next column.
    const size_t column = bytes.size() / 4;
    for (int k = 0; k < kAkaCount && static_cast<size_t>(2 * k + 2) <= column; ++k) {
      auto word = [&](size_t part) {
        return static_cast<int16_t>(GetU16(bytes.data() + part * column + 2 * static_cast<size_t>(k)));
      };
      std::string text = AddressText(NetAddress{word(0), word(1), word(2), word(3)});
      out.json.push_back(text);
      Line(std::string(entry.name) + "[" + std::to_string(k) + "]", text);
    }
  }

  void EmbeddedUser(std::span<const uint8_t> bytes) {
    out.json = DumpJson::object();
    for (const DumpField& sub : QbbsUserDumpFields()) {
      // The block is passed as a record of its own because the user table's offsets count from the
      // start of the user record. Passing settings on keeps a password inside it masked.
      DecodedField inner = DecodeField(bytes, sub, settings);
      out.json[std::string(sub.name)] = inner.json;
      for (TextLine& line : inner.lines) Line(std::string(entry.name) + "." + line.label, std::move(line.value));
      for (std::string& note : inner.notes) out.notes.push_back(std::string(entry.name) + "." + note);
    }
  }
};

}  // namespace

DecodedField DecodeField(std::span<const uint8_t> record, const DumpField& field, const DecodeSettings& settings) {
  // Checked before any byte is read. A word at offset 10 needs 12 bytes, so in an 11-byte record
  // it gives null JSON, no lines and one note.
  if (FieldEnd(field.field) > record.size()) {
    DecodedField missing;
    missing.notes.push_back(std::string(field.name) + ": lies beyond the record");
    return missing;
  }
  Decoder decoder{record, field, settings, {}};
  std::visit(decoder, field.field);
  return std::move(decoder.out);
}

std::string TerminalText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, bytes from 128 up are negative and would pass for control bytes below
    // 0x20 without this cast.
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x80) {
      text += Cp437Glyph(b);
    } else if (b < 0x20 || b == 0x7F) {
      text += "\\x" + Hex2(b);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

std::string JsonText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b >= 0x80) {
      text += Cp437Glyph(b);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

}  // namespace bront
