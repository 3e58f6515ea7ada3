#include "limits/limit_editor.h"

#include <algorithm>
#include <string>

#include "display/console.h"
#include "limits/answer_line.h"
#include "limits/limit_number.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/io_error.h"

namespace bront {

namespace {

constexpr std::string_view kSlkName = "SLK.DAT";
constexpr int kLevels = 256;
constexpr size_t kLimitSize = 2;  // one signed word per level

int32_t NumberOr(std::string_view text, int32_t fallback) {
  int32_t value = 0;
  return ParseLimitNumber(text, &value) ? value : fallback;
}

// The clear line for a failed file operation; the DOS error number is the exit code.
int FileFailure(Console& console, std::string_view what) {
  int code = TakeIoError();
  if (code == 0) code = dos_error::kAccessDenied;  // a failure always ends with an error number
  console.PrintLine("SLK.DAT: cannot " + std::string(what) + ": " + DosErrorText(code) + " (DOS error " +
                    std::to_string(code) + ")");
  return code;
}

// Reads the limits the file holds into `table`; a file shorter than the whole
// table leaves the levels it does not reach at their default.
bool ReadLimits(DosFile& file, SlkTable& table) {
  file.set_record_size(kLimitSize);
  int64_t count = std::min<int64_t>(file.RecordCount(), kLevels);
  if (PeekIoError() != 0) return false;
  uint8_t* limits = table.Data(SlkTable::Limits);
  for (int64_t level = 0; level < count; ++level) {
    if (!file.Seek(level) || !file.Read(limits + level * kLimitSize)) return false;
  }
  return true;
}

// Asks the three questions of one pass at their screen positions.
LimitAnswer AskOnePass(Console& console, AnswerReader& reader) {
  reader.DiscardWaitingKeys();
  console.GotoXY(5, 5);
  console.ClearToEndOfLine();
  console.Print("Enter Lower S/L value => ");
  std::string lower = reader.ReadLine();

  console.GotoXY(5, 6);
  console.ClearToEndOfLine();
  console.Print("Enter Upper S/L value => ");
  reader.DiscardWaitingKeys();
  std::string upper = reader.ReadLine();

  console.GotoXY(5, 7);
  console.ClearToEndOfLine();
  console.Print("Enter Max Daily Download K To Set (0 - 32767) => ");
  reader.DiscardWaitingKeys();
  std::string limit = reader.ReadLine();
  console.PrintLine();
  return TakeLimitAnswer(lower, upper, limit);
}

}  // namespace

LimitAnswer TakeLimitAnswer(std::string_view lower, std::string_view upper, std::string_view limit) {
  LimitAnswer answer;
  answer.lower = NumberOr(lower, 0);
  answer.upper = NumberOr(upper, 0);
  answer.limit = std::clamp(NumberOr(limit, kLimitEditorDefault), int32_t{0}, kLargestLimit);
  return answer;
}

bool ApplyLimitAnswer(const LimitAnswer& answer, SlkTable& table) {
  if (answer.lower == 0 && answer.upper == 0) return true;
  if (answer.lower >= 0 && answer.upper < kLevels && answer.limit > 0) {
    for (int32_t level = answer.lower; level <= answer.upper; ++level)
      table.SetLimit(level, static_cast<int16_t>(answer.limit));
  }
  return false;
}

int RunLimitEditor(Console& console) {
  if (!Drives().CurrentDosDirectory()) {
    console.PrintLine(
        "The current directory is on no DOS drive: set BRONT_DRIVE_C (or another BRONT_DRIVE_x) "
        "to the host folder of the drive that holds it.");
    return kNoCurrentDriveExitCode;
  }
  TakeIoError();  // only this program's own file operations may count
  console.ClearScreen();
  SlkTable table;
  table.Fill(kLimitEditorDefault);

  // An existing file is held open (and so locked) from here to the end and
  // written in place; a missing one is created only at the end, so that a
  // dialogue broken off leaves no file behind.
  DosFile file;
  const bool existed = FileExists(kSlkName);
  if (existed) {
    if (!file.Open(kSlkName, file_mode::kReadWrite)) return FileFailure(console, "open it for reading and writing");
    if (!ReadLimits(file, table)) return FileFailure(console, "read it");
    console.PrintLine("SLK.DAT Exists... Using Current Values As Defaults");
  } else {
    console.PrintLine("SLK.DAT Does Not Exist... Using 850k As Default");
  }
  console.PrintLine();
  console.PrintLine("To Exit Program Enter 0 (zero) as Max And Min S/L");
  console.PrintLine();

  AnswerReader reader(console);
  bool done = false;
  while (!done) done = ApplyLimitAnswer(AskOnePass(console, reader), table);

  if (!existed && !file.Create(kSlkName)) return FileFailure(console, "create it");
  file.set_record_size(SlkTable::kSize);
  if (!file.Seek(0) || !file.Write(table.bytes.data())) return FileFailure(console, "write it");
  if (!file.Close()) return FileFailure(console, "close it");
  return 0;
}

}  // namespace bront
