// The lines of the text files handed to the door: DORINFOn.DEF, FILES.BBS and
// LIMITS.CTL. Every function returns its line(s) WITHOUT the line end; the
// files end every line in CR LF (kLineEnd).
#ifndef BRONT_FORMATS_TEXT_LINES_H_
#define BRONT_FORMATS_TEXT_LINES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bront {

inline constexpr std::string_view kLineEnd = "\r\n";

// A name split for the drop file: the characters before the first blank, and
// every non-blank character after it. An empty last name is ".".
struct SplitName {
  std::string first;
  std::string last;
};
SplitName NameSplit(std::string_view name);

// The plain values of the twelve DORINFOn.DEF lines. Command-line parameters
// are kept exactly as passed.
struct DorInfoValues {
  std::string system_name;  // QUICKCFG.DAT SystemName
  std::string sysop_name;   // QUICKCFG.DAT SysopName, split into lines 2 and 3
  std::string com_port;     // parameter 7, after "COM"
  std::string baud_rate;    // parameter 1, before " BAUD,N,8,1"
  int node_number = 1;
  std::string real_name;    // the caller's RealName, split into lines 7 and 8
  std::string city_state;
  std::string parameter6;
  int security_level = 0;
  std::string parameter2;
};

inline constexpr int kDorInfoLineCount = 12;

// The twelve lines. A CR, LF or byte 26 inside a value is written as a blank,
// so that no value can add or end a line.
std::array<std::string, kDorInfoLineCount> DorInfoLines(const DorInfoValues& values);
// The whole file: the twelve lines, each followed by CR LF.
std::string DorInfoText(const DorInfoValues& values);

// One FILES.BBS line: the name with every blank and NUL removed, padded with
// blanks to 13 characters (13 or more get none), then the description as
// stored. Every control byte (0-31) in either is written as a blank, except
// the colour code byte 3, which the description keeps.
std::string FilesBbsLine(std::string_view file_name, std::string_view description);
// The same line appended to `out`.
void AppendFilesBbsLine(std::string& out, std::string_view file_name, std::string_view description);

// The column the descriptions of FILES.BBS start in, counted from 0.
inline constexpr size_t kFilesBbsNameColumn = 13;
// The room WriteFilesBbsLine needs for a name and a description of these
// sizes: the line's longest, and at least sixteen bytes for the name, which
// is written as a whole block of sixteen where it fits in one.
constexpr size_t FilesBbsLineRoom(size_t name_size, size_t description_size) {
  return (name_size > 16 ? name_size : 16) + description_size;
}
// The same line written at `out`, which has FilesBbsLineRoom bytes of room,
// for the long pass over a file list; returns the end of what was written.
char* WriteFilesBbsLine(char* out, std::string_view file_name, std::string_view description);

// One LIMITS.CTL line: "level time limit", the limit as a signed number.
std::string LimitsLine(int level, uint16_t time_word, int16_t limit);

}  // namespace bront

#endif  // BRONT_FORMATS_TEXT_LINES_H_
