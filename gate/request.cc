/*
 * Turns the text of a request into a GateRequest or a reason for refusing it, and builds the reply
 * text and the file names that go with it. ParseRequest cuts the text into lines, looks for the
 * mark, checks size and program line, then reads the fields one by one and stops at the first
 * fault. No state is kept between calls. The views used on the way point into the caller's text,
 * while the results are strings of their own.
 */
#include "gate/request.h"

#include <cctype>
#include <charconv>

namespace bront {
namespace {

// The casts matter because toupper is undefined for negative values other than EOF, and bytes from
// 0x80 up are negative where char is signed.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A decimal number of at most `max` without sign or blanks, or nothing.
std::optional<int> Number(std::string_view text, int min, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  // Five characters at most always fit an int, so the limits that count are min and max.
  if (text.empty() || text.size() > 5) return std::nullopt;
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes a leading minus and stops at the first foreign byte: "-1" is turned away by
  // min, "12x" because at stops short of end.
  if (ec != std::errc() || at != end || value < min || value > max) return std::nullopt;
  return value;
}

bool IsMark(std::string_view id) {
  if (id.empty() || id.size() > 16) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The lines of `text`, each without its CR LF or LF.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A final line end adds no empty line: "A\r\nB" and "A\r\nB\r\n" both give A and B.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

const char* ProgramFileName(GateProgram program) {
  return program == GateProgram::kBrontel ? "brontel" : "brontupd";
}

ParsedRequest ParseRequest(std::string_view text) {
  ParsedRequest parsed;
  const std::vector<std::string_view> lines = Lines(text);
  // The mark first, so that even a malformed request's asker gets its answer.
  for (std::string_view line : lines)
    if (line.starts_with("ID=") && IsMark(line.substr(3))) parsed.id = line.substr(3);
  // Gives a copy of parsed with the reason filled in. Its request stays empty, which is how a
  // caller tells a refusal, and the mark found above goes along.
  auto fail = [&](std::string why) {
    parsed.error = std::move(why);
    return parsed;
  };
  if (text.size() > kMaxRequestBytes) return fail("longer than " + std::to_string(kMaxRequestBytes) + " bytes");
  if (text.find('\0') != std::string_view::npos) return fail("holds a NUL byte");
  if (lines.empty()) return fail("empty");

  GateRequest request;
  if (EqualsIgnoringCase(lines[0], "BRONTEL")) request.program = GateProgram::kBrontel;
  else if (EqualsIgnoringCase(lines[0], "BRONTUPD")) request.program = GateProgram::kBrontupd;
  else return fail("names no program the gate runs (BRONTEL or BRONTUPD)");

  bool have_id = false, have_wait = false, have_dir = false, have_tail = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t equals = line.find('=');
    if (line.empty()) continue;
    if (equals == std::string_view::npos) return fail("line " + std::to_string(i + 1) + " is no NAME=value field");
    // Only the first equals sign divides, so a value may hold more of them: TAIL=A=B gives A=B.
    const std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
    // Points at the named field's flag, so that one test finds unknown names and the next finds
    // repeats. Unlike the program name, field names must be in capitals.
    bool* seen = name == "ID" ? &have_id : name == "WAIT" ? &have_wait : name == "DIR" ? &have_dir
               : name == "TAIL" ? &have_tail : nullptr;
    if (seen == nullptr) return fail("unknown field " + std::string(name));
    if (*seen) return fail("field " + std::string(name) + " given twice");
    *seen = true;
    if (name == "ID") {
      if (!IsMark(value)) return fail("ID is not 1 to 16 letters or digits");
      request.id = value;
    } else if (name == "WAIT") {
      const std::optional<int> wait = Number(value, 1, 3600);
      if (!wait) return fail("WAIT is not a number of seconds from 1 to 3600");
      request.wait_seconds = *wait;
    } else if (name == "DIR") {
      if (value.empty()) return fail("DIR is empty");
      request.dos_folder = value;
    } else {
      request.args = SplitCommandTail(value);
    }
  }
  if (!have_id || !have_wait || !have_dir || !have_tail) return fail("a field is missing (ID, WAIT, DIR and TAIL are needed)");
  parsed.request = std::move(request);
  return parsed;
}

std::string ReplyText(std::string_view id, int code) {
  return "ID=" + std::string(id) + "\r\nCODE=" + std::to_string(code) + "\r\n";
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (static_cast<unsigned char>(c) <= ' ') {
      // The clear that follows is needed because a moved-from string has no specified content.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<int> RequestNode(std::string_view file_name) {
  // NODE1.REQ has nine characters, so from here on digits holds at least one and digits[0] may be
  // read.
  if (file_name.size() < 9 || !EqualsIgnoringCase(file_name.substr(0, 4), "NODE") ||
      !EqualsIgnoringCase(file_name.substr(file_name.size() - 4), ".REQ"))
    return std::nullopt;
  const std::string_view digits = file_name.substr(4, file_name.size() - 8);
  // Without the leading zero test NODE01.REQ would count as node 1 beside NODE1.REQ.
  if (digits.size() > 4 || digits[0] == '0') return std::nullopt;
  return Number(digits, 1, kMaxNode);
}

std::string RequestFileName(int node) { return "NODE" + std::to_string(node) + ".REQ"; }
std::string ReplyFileName(int node) { return "NODE" + std::to_string(node) + ".REP"; }

}  // namespace bront
