#include "formats/text_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/word_bytes.h"

namespace bront {

namespace {

// A CR, LF or end-of-file mark (26) inside a value would end the line early
// or cut the file short for DOS readers; each becomes a blank. Tested
// without early outs, so that a loop over a text can become vector instructions.
char BlankForLineBreak(char c) { return ((c == '\r') | (c == '\n') | (c == '\x1a')) ? ' ' : c; }

// In FILES.BBS every other control byte (0-31) becomes a blank too: a door
// lister shows the lines as they are, and a tab, bell or escape there would
// move or mangle its screen. The colour code (byte 3) is the list's own
// mark-up and stays. Branch-free for the same reason as above.
char BlankForControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return ((byte < 0x20) & (byte != 3)) ? ' ' : c;
}

// `size` bytes from `from` to `to`, control bytes made blanks: sixteen at a
// time (a loop of fixed length, which becomes vector instructions), the last
// sixteen overlapping those before, so that no byte is left to a loop of its
// own; a text shorter than sixteen one byte at a time.
char* CopyBlankingControlBytes(const char* from, size_t size, char* to) {
  constexpr size_t kStep = 16;
  if (size < kStep) return std::transform(from, from + size, to, BlankForControl);
  const auto step = [](const char* in, char* out) {
    for (size_t k = 0; k < kStep; ++k) out[k] = BlankForControl(in[k]);
  };
  for (size_t i = 0; i + kStep <= size; i += kStep) step(from + i, to + i);
  if (size % kStep != 0) step(from + size - kStep, to + size - kStep);
  return to + size;
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) c = BlankForLineBreak(c);
  return line;
}

}  // namespace

SplitName NameSplit(std::string_view name) {
  SplitName split;
  const size_t blank = name.find(' ');
  split.first = std::string(name.substr(0, blank));
  if (blank != std::string_view::npos) {
    for (char c : name.substr(blank + 1)) {
      if (c != ' ') split.last += c;
    }
  }
  // Made, not assigned from a one-character literal, which GCC 12 wrongly
  // warns about (-Wrestrict) when optimising.
  if (split.last.empty()) split.last = std::string(1, '.');
  return split;
}

std::array<std::string, kDorInfoLineCount> DorInfoLines(const DorInfoValues& values) {
  const SplitName sysop = NameSplit(values.sysop_name);
  const SplitName caller = NameSplit(values.real_name);
  return {
      OneLine(values.system_name),
      OneLine(sysop.first),
      OneLine(sysop.last),
      "COM" + OneLine(values.com_port),
      OneLine(values.baud_rate) + " BAUD,N,8,1",
      std::to_string(values.node_number),
      OneLine(caller.first),
      OneLine(caller.last),
      OneLine(values.city_state),
      OneLine(values.parameter6),
      std::to_string(values.security_level),
      OneLine(values.parameter2),
  };
}

std::string DorInfoText(const DorInfoValues& values) {
  std::string text;
  for (const std::string& line : DorInfoLines(values)) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

std::string FilesBbsLine(std::string_view file_name, std::string_view description) {
  std::string line;
  AppendFilesBbsLine(line, file_name, description);
  return line;
}

void AppendFilesBbsLine(std::string& out, std::string_view file_name, std::string_view description) {
  // Room for the longest the line can be is made once and cut to what was written.
  const size_t start = out.size();
  out.resize(start + FilesBbsLineRoom(file_name.size(), description.size()));
  char* const end = WriteFilesBbsLine(out.data() + start, file_name, description);
  out.resize(static_cast<size_t>(end - out.data()));
}

char* WriteFilesBbsLine(char* out, std::string_view file_name, std::string_view description) {
  // This runs for every entry of every file list: the line is filled
  // through a pointer, not grown a character at a time.
  char* end = out;
  const size_t size = file_name.size();
  constexpr size_t kWordsSize = 16;
  static_assert(kWordsSize >= kFilesBbsNameColumn);
  bool copied = false;
  if (size <= kWordsSize) {
    // The name in two words padded with blanks: with nothing in it to drop
    // or to blank (most names), its sixteen bytes are the name column as it
    // is written, blanks to the description's column included.
    const TwoWords name = WordsOf(file_name.data(), size, ' ');
    // Blanks past the name are no odd bytes: their high bit set puts them out of the test.
    const uint64_t padding_low = kHighBits & ~FirstBytes(size);
    const uint64_t padding_high = kHighBits & ~FirstBytes(size < 8 ? 0 : size - 8);
    const bool odd = HasByteBelow(name.low | padding_low, 33) || HasByteBelow(name.high | padding_high, 33);
    if (!odd) {
      std::memcpy(out, &name.low, sizeof name.low);
      std::memcpy(out + 8, &name.high, sizeof name.high);
      end = out + std::max(size, kFilesBbsNameColumn);
      copied = true;
    }
  }
  if (!copied) {
    for (const char c : file_name) {
      *end = BlankForControl(c);  // kept only when it is no blank or NUL; the room covers every character
      end += static_cast<int>(c != ' ') & static_cast<int>(c != '\0');
    }
    const size_t name_length = static_cast<size_t>(end - out);
    if (name_length < kFilesBbsNameColumn) end = std::fill_n(end, kFilesBbsNameColumn - name_length, ' ');
  }
  return CopyBlankingControlBytes(description.data(), description.size(), end);
}

std::string LimitsLine(int level, uint16_t time_word, int16_t limit) {
  return std::to_string(level) + " " + std::to_string(time_word) + " " + std::to_string(limit);
}

}  // namespace bront
