// Reading the records of a long pass a run at a time: one read copies a run
// of records (as they lie one after another in the file) instead of one read
// for each, which costs more than converting a record.
#ifndef BRONT_SERVICES_RECORD_RUNS_H_
#define BRONT_SERVICES_RECORD_RUNS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos_file.h"
#include "platform/io_error.h"
#include "services/record_io.h"

namespace bront {

// Records first .. end-1 of `file` (opened with R::kSize), in order. A run
// that cannot be read whole (the end of the file is nearer than a run, or a
// fault) is read record by record with ReadRecordWithRetry and `attempts`,
// so that a record that cannot be read fails alone, as in a pass reading one
// record at a time.
template <typename R, size_t kRunLength = 64>
class RecordRunReader {
 public:
  static_assert(sizeof(R) == R::kSize, "a run of records is their bytes in the file");

  RecordRunReader(DosFile& file, int64_t end, int attempts = kRetryAttempts)
      : file_(file), end_(end), attempts_(attempts) {}

  // Record n, the one after the record read before (or any record to begin
  // with), into `*record`, which stays valid until the next call; 0, or the
  // DOS error of a record that could not be read (`*record` is then not set).
  int Read(int64_t n, R** record) {
    if (n >= run_start_ && n < run_start_ + run_count_) {
      *record = &run_[static_cast<size_t>(n - run_start_)];
      return 0;
    }
    run_count_ = 0;
    const int64_t run_length = static_cast<int64_t>(kRunLength);
    if (n >= singles_end_ && end_ - n >= run_length) {
      if (ReadRun(n)) {
        run_start_ = n;
        run_count_ = run_length;
        *record = &run_[0];
        return 0;
      }
      TakeIoError();
      singles_end_ = n + run_length;  // the records of this run are read one by one
    }
    const int error = ReadRecordWithRetry(file_, n, run_[0], attempts_);
    if (error == 0) *record = &run_[0];
    return error;
  }

 private:
  bool ReadRun(int64_t n) {
    if (!file_.Seek(n)) return false;
    // The run is read as one record of the run's size.
    file_.set_record_size(kRunLength * R::kSize);
    const bool whole = file_.Read(run_.data());
    file_.set_record_size(R::kSize);
    return whole;
  }

  DosFile& file_;
  const int64_t end_;
  const int attempts_;
  std::array<R, kRunLength> run_{};
  int64_t run_start_ = 0;
  int64_t run_count_ = 0;
  int64_t singles_end_ = 0;
};

}  // namespace bront

#endif  // BRONT_SERVICES_RECORD_RUNS_H_
