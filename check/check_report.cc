/*
 * Collects findings in the order they are reported and renders that one list either as a text
 * table or as JSON. Neither form sorts or drops anything, and only a FAIL changes the overall
 * result; a WARN is merely counted. The table writes its strings as they are, while the JSON form
 * passes each through JsonString, which turns bytes of mixed encoding into valid string literals.
 */
#include "check/check_report.h"

#include <cstdint>
#include <cstdio>

#include "display/cp437.h"

namespace bront::check {
namespace {

// The length of the UTF-8 sequence at `i`, 0 when none starts there.
size_t Utf8SequenceAt(std::string_view bytes, size_t i) {
  // Bytes are compared as unsigned, since a plain char may be negative from 0x80 up. `i` must lie
  // inside `bytes`.
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  // The length is tested before the following bytes are read, so a sequence cut off by the end of
  // the text gives 0: C3 A9 gives 2, a lone C3 gives 0.
  if (length == 0 || i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

const char* VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return "\x1b[32m";
    case Verdict::kWarn: return "\x1b[1;33m";
    case Verdict::kFail: return "\x1b[1;31m";
  }
  return "";
}

}  // namespace

std::string_view VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return "OK";
    case Verdict::kWarn: return "WARN";
    case Verdict::kFail: return "FAIL";
  }
  return "";
}

void CheckReport::Ok(std::string subject, std::string fact) {
  findings_.push_back({Verdict::kOk, std::move(subject), std::move(fact), {}});
}
void CheckReport::Warn(std::string subject, std::string fact, std::string action) {
  findings_.push_back({Verdict::kWarn, std::move(subject), std::move(fact), std::move(action)});
}
void CheckReport::Fail(std::string subject, std::string fact, std::string action) {
  findings_.push_back({Verdict::kFail, std::move(subject), std::move(fact), std::move(action)});
}

bool CheckReport::HasFailure() const {
  for (const Finding& f : findings_) {
    if (f.verdict == Verdict::kFail) return true;
  }
  return false;
}

std::string CheckReport::Table(bool colour) const {
  std::string text;
  int warnings = 0;
  int failures = 0;
  for (const Finding& f : findings_) {
    std::string word(VerdictWord(f.verdict));
    // Padding comes before colouring; the other way round, the escape bytes would count towards
    // the width and the text after the verdict would not line up.
    word.resize(4, ' ');
    if (colour) word = VerdictColour(f.verdict) + word + "\x1b[0m";
    text += word + " " + f.subject + ": " + f.fact + "\n";
    if (!f.action.empty()) text += "     -> " + f.action + "\n";
    if (f.verdict == Verdict::kWarn) ++warnings;
    if (f.verdict == Verdict::kFail) ++failures;
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, "%d checked, %d WARN, %d FAIL: %s\n", static_cast<int>(findings_.size()),
                warnings, failures, failures > 0 ? "a call would break" : "nothing would break a call");
  return text + summary;
}

std::string CheckReport::Json() const {
  // "ok" follows HasFailure, as the exit code does, so it stays true when there are only warnings.
  std::string json = std::string("{\"ok\": ") + (HasFailure() ? "false" : "true") + ", \"findings\": [";
  for (size_t i = 0; i < findings_.size(); ++i) {
    const Finding& f = findings_[i];
    if (i > 0) json += ",";
    json += "\n  {\"verdict\": " + JsonString(VerdictWord(f.verdict)) + ", \"subject\": " + JsonString(f.subject) +
            ", \"fact\": " + JsonString(f.fact) + ", \"action\": " + JsonString(f.action) + "}";
  }
  return json + "\n]}\n";
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = Utf8SequenceAt(bytes, i); length > 0) {
      out += bytes.substr(i, length);
      // The loop adds one more, so a two-byte sequence moves on by two in all.
      i += length - 1;
    } else {
      // Only this one byte is converted, and the next is judged afresh: 0x81 comes out as the
      // UTF-8 bytes C3 BC.
      out += Cp437Glyph(c);
    }
  }
  return out + "\"";
}

}  // namespace bront::check
