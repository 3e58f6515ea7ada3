// One field of a record decoded for brontdump: as JSON for scripts and as
// text lines for people.
#ifndef BRONT_TOOLS_FIELD_VALUE_H_
#define BRONT_TOOLS_FIELD_VALUE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/dump_tables.h"

namespace bront {

struct TextLine {
  std::string label;  // the field's name, with an index or sub-field where it has several lines
  std::string value;  // safe to show on a terminal
};

// JSON objects keep the order of the field tables.
using DumpJson = nlohmann::ordered_json;

struct DecodedField {
  DumpJson json;
  std::vector<TextLine> lines;
  std::vector<std::string> notes;  // signs of damage, e.g. a length byte larger than its field
};

struct DecodeSettings {
  bool show_passwords = false;
};

// Decodes `field` from the bytes of one record. A field that does not fit in
// `record` is reported in notes, never read.
DecodedField DecodeField(std::span<const uint8_t> record, const DumpField& field, const DecodeSettings& settings);

// Text from a file made safe for a terminal: printable ASCII as it is, bytes
// from 128 up as their CP437 glyphs, control bytes as \xNN.
std::string TerminalText(std::string_view bytes);
// Text from a file for JSON: CP437 bytes as Unicode (control bytes stay
// control characters, which the JSON writer escapes).
std::string JsonText(std::string_view bytes);

}  // namespace bront

#endif  // BRONT_TOOLS_FIELD_VALUE_H_
