// The lines written into the door's text files from board data: a FILES.BBS
// line (name and description from a TAG file list) and the DORINFOn.DEF
// lines. No value may add or end a line: a written line never holds a CR,
// LF or byte 26, names are padded to their column, and appending to a
// buffer keeps what was there.
//
// Input: the lengths of the buffer's earlier text and of the file name (one
// byte each), two bytes for the node and security level, that text, the name,
// then the description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/text_lines.h"
#include "fuzz/fuzz_input.h"

namespace bront {
namespace {

constexpr size_t kNameColumn = 13;

bool IsLineBreak(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

bool HoldsLineBreak(std::string_view text) {
  for (char c : text)
    if (IsLineBreak(c)) return true;
  return false;
}

// The line as FILES.BBS wants it, written out plainly.
std::string ExpectedFilesBbsLine(std::string_view name, std::string_view description) {
  std::string line;
  for (char c : name) {
    if (c == ' ' || c == '\0') continue;
    line += IsLineBreak(c) ? ' ' : c;
  }
  while (line.size() < kNameColumn) line += ' ';
  for (char c : description) line += IsLineBreak(c) ? ' ' : c;
  return line;
}

void CheckFilesBbsLine(const std::string& before, const std::string& name, const std::string& description) {
  const std::string line = FilesBbsLine(name, description);
  FUZZ_CHECK(line == ExpectedFilesBbsLine(name, description));
  FUZZ_CHECK(!HoldsLineBreak(line));
  FUZZ_CHECK(line.size() >= kNameColumn);

  std::string buffer = before;
  AppendFilesBbsLine(buffer, name, description);
  FUZZ_CHECK(buffer.size() == before.size() + line.size());
  FUZZ_CHECK(buffer.compare(0, before.size(), before) == 0);
  FUZZ_CHECK(buffer.compare(before.size(), std::string::npos, line) == 0);
}

void CheckDorInfo(const std::string& a, const std::string& b, const std::string& c, int node, int level) {
  DorInfoValues values;
  values.system_name = a;
  values.sysop_name = b;
  values.com_port = c;
  values.baud_rate = a;
  values.node_number = node;
  values.real_name = c;
  values.city_state = b;
  values.parameter6 = c;
  values.security_level = level;
  values.parameter2 = a;

  const auto lines = DorInfoLines(values);
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(!HoldsLineBreak(line));
    joined += line;
    joined += kLineEnd;
  }
  FUZZ_CHECK(DorInfoText(values) == joined);
  FUZZ_CHECK(lines[3].starts_with("COM"));
  FUZZ_CHECK(lines[4].ends_with(" BAUD,N,8,1"));
  FUZZ_CHECK(!lines[2].empty() && !lines[7].empty());  // an empty last name is "."
  FUZZ_CHECK(lines[5] == std::to_string(node) && lines[10] == std::to_string(level));
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  FuzzInput input(data, size);
  const size_t before_length = input.Byte();
  const size_t name_length = input.Byte();
  const int node = static_cast<int8_t>(input.Byte());
  const int level = input.Byte();
  const std::string before = input.Text(before_length);
  const std::string name = input.Text(name_length);
  const std::string description = input.Rest();

  CheckFilesBbsLine(before, name, description);
  CheckDorInfo(before, name, description, node, level);
  return 0;
}
