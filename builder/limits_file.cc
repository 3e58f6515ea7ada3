#include "builder/limits_file.h"

#include <cstdio>

#include "builder/build_run.h"
#include "formats/bytes.h"
#include "formats/text_lines.h"
#include "platform/dos_file.h"
#include "platform/io_error.h"

namespace bront {
namespace {

constexpr std::string_view kSlkName = "SLK.DAT";
constexpr std::string_view kLimitsName = "LIMITS.CTL";

}  // namespace

SlkTable LoadSlkTable(uint8_t file_mode) {
  SlkTable table;
  table.Fill(kSlkDefault);
  if (!FileExists(kSlkName)) {
    TakeIoError();
    // The screen says nothing of it; a sysop who ran brontcfg in the wrong
    // folder, or before brontlim, learns here what the door will allow.
    std::fprintf(stderr, "brontcfg: no SLK.DAT in the current folder: LIMITS.CTL gives every level %d K a day "
                         "(brontlim in this folder sets the limits)\n", kSlkDefault);
    return table;
  }
  // Read word by word, so that a file shorter than 512 bytes still gives the
  // levels it holds.
  DosFile file(2);
  if (file.Open(kSlkName, file_mode)) {
    const int64_t words = file.RecordCount();
    for (int level = 0; level < kSecurityLevels && level < words; ++level) {
      uint8_t word[2];
      if (!file.Read(word)) break;
      table.SetLimit(level, static_cast<int16_t>(GetU16(word)));
    }
    file.Close();
  }
  TakeIoError();
  return table;
}

std::string LimitsText(const TagStatus& status, const SlkTable& limits) {
  std::string text;
  for (int level = 0; level < kSecurityLevels; ++level) {
    text += LimitsLine(level, LevelTime(status, level), limits.Limit(level));
    text += kLineEnd;
  }
  return text;
}

void CreateLimitsFile(BuildRun& run) {
  const std::string path = run.start_dir + std::string(kLimitsName);
  const int error = BeginReplacement(run.limits_file, path);
  if (error != 0) run.FailOnFile("Creating", path, error);
}

void WriteLimitsFile(BuildRun& run) {
  const std::string path = run.start_dir + std::string(kLimitsName);
  run.ReadSysop();
  run.Print();
  run.Show(Colour('2') + "Building LIMITS.CTL.......\r\n");
  int error = OperationError(run.limits_file.file().WriteBytes(LimitsText(run.status, run.limits)),
                             dos_error::kWriteError);
  if (error == 0) error = CommitReplacement(run.limits_file);
  if (error != 0) run.FailOnFile("Writing", path, error);
}

}  // namespace bront
