/*
 * Shares among the builds the handling of failed file calls, the end of the run and the text shown
 * on the way. A failed call becomes a DOS error number in OperationError, and the open, create and
 * begin helpers hand that number to OpenWithRetry. A fatal error goes through FailOnFile to Stop,
 * which closes the files and throws ProgramExit.
 */
#include "builder/build_run.h"

#include "display/console.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"

namespace bront {

BuildRun::BuildRun(Console& run_console, const Clock& clock)
    : console(run_console), engine(run_console, clock) {}

void BuildRun::Show(std::string_view coded_text) { engine.PrintCoded(coded_text, sysop, status, 0); }

void BuildRun::Print(std::string_view line) { console.PrintLine(line); }

void BuildRun::ReadSysop() {
  ReadRecordAt(user_list, 1, sysop);
  TakeIoError();
}

void BuildRun::CloseAll() {
  limits_file.Abandon();
  filecfg_file.Abandon();
  replacements.Abandon();
  // A stop can come at any stage, so some of these may not be open yet or are closed already.
  for (DosFile* file : {&mboards_file, &modem_file, &user_list, &status_file, &fboards_file}) {
    if (file->IsOpen()) file->Close();
  }
  TakeIoError();
}

void BuildRun::PutNewFilesInPlace() {
  const bool done = replacements.Commit();
  const int error = OperationError(done, dos_error::kWriteError);
  // The failed name is printed before Stop runs CloseAll, which abandons the batch.
  if (!done) FailOnFile("Writing", replacements.failed_name(), error);
}

void BuildRun::Stop(int code) {
  CloseAll();
  throw ProgramExit{code};
}

void BuildRun::FailOnFile(std::string_view action, std::string_view path, int error) {
  Print("Problem " + std::string(action) + " " + std::string(path) + " .. DOS Error " + Decimal(error) + " (" +
        DosErrorText(error) + ")");
  Stop(error);
}

int OperationError(bool ok, int fallback) {
  const int pending = TakeIoError();
  if (ok) return 0;
  // With 5 pending and fallback 2 a failure gives 5, with none pending 2; a nonzero fallback keeps
  // a failure from passing as 0.
  return pending != 0 ? pending : fallback;
}

int OpenTagFile(DosFile& file, std::string_view path, uint8_t mode) {
  return OpenWithRetry(kRetryAttempts,
                       [&] { return OperationError(file.Open(path, mode), dos_error::kFileNotFound); });
}

int CreateWithRetry(DosFile& file, std::string_view path) {
  return OpenWithRetry(kRetryAttempts,
                       [&] { return OperationError(file.Create(path), dos_error::kAccessDenied); });
}

int BeginReplacement(FileReplacement& replacement, std::string_view path) {
  return OpenWithRetry(kRetryAttempts,
                       [&] { return OperationError(replacement.Begin(path), dos_error::kAccessDenied); });
}

int CommitReplacement(FileReplacement& replacement) {
  return OperationError(replacement.Commit(), dos_error::kWriteError);
}

namespace {

std::string Counted(int count, std::string_view one, std::string_view many) {
  return Decimal(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

// Once one count is above zero all three are named: 0, 2, 1 gives "0 message areas skipped, 2 file
// areas not found, 1 file list entry left out".
std::string SkipSummary(int skipped_msg_boards, int missing_file_areas, int left_out_list_entries) {
  if (skipped_msg_boards == 0 && missing_file_areas == 0 && left_out_list_entries == 0) return {};
  return "brontcfg: " + Counted(skipped_msg_boards, "message area", "message areas") + " skipped, " +
         Counted(missing_file_areas, "file area", "file areas") + " not found, " +
         Counted(left_out_list_entries, "file list entry", "file list entries") + " left out";
}

}  // namespace bront
