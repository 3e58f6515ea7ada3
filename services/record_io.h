// Reading and writing whole records of the formats/ types through DosFile.
#ifndef BRONT_SERVICES_RECORD_IO_H_
#define BRONT_SERVICES_RECORD_IO_H_

#include <cstdint>

#include "platform/dos_file.h"
#include "platform/io_error.h"

namespace bront {

// The attempt counts of the retry loops.
inline constexpr int kRetryAttempts = 11;
inline constexpr int kUserListLockAttempts = 10;

// Seeks to record n and reads it into `record`; on failure `record` is unchanged
// and the error is pending. The file must have been opened with R::kSize.
template <typename R>
bool ReadRecordAt(DosFile& file, int64_t n, R& record) {
  return file.Seek(n) && file.Read(record.bytes.data());
}

template <typename R>
bool WriteRecordAt(DosFile& file, int64_t n, const R& record) {
  return file.Seek(n) && file.Write(record.bytes.data());
}

// Sequential forms: at the current position.
template <typename R>
bool ReadNextRecord(DosFile& file, R& record) { return file.Read(record.bytes.data()); }
template <typename R>
bool WriteNextRecord(DosFile& file, const R& record) { return file.Write(record.bytes.data()); }

// Record n read (or written) again at once after an I/O error, up to `attempts`
// in all. Records of an open file fail only on real I/O errors, so there is no
// pause between attempts; a final failure (a full disk, a read past the end:
// IsFinalIoFailure) is not tried again. Returns 0, or the DOS error of the
// last attempt (taken, so no longer pending); a failed read leaves `record` as
// it was.
template <typename R>
int ReadRecordWithRetry(DosFile& file, int64_t n, R& record, int attempts = kRetryAttempts) {
  int error = 0;
  for (int i = 0; i < attempts; ++i) {
    const uint64_t mark = IoFailureMark();
    if (ReadRecordAt(file, n, record)) return 0;
    error = TakeIoError();
    if (error == 0) error = dos_error::kReadError;
    if (IsFinalIoFailure(error, mark)) break;
  }
  return error;
}

template <typename R>
int WriteRecordWithRetry(DosFile& file, int64_t n, const R& record, int attempts = kRetryAttempts) {
  int error = 0;
  for (int i = 0; i < attempts; ++i) {
    const uint64_t mark = IoFailureMark();
    if (WriteRecordAt(file, n, record)) return 0;
    error = TakeIoError();
    if (error == 0) error = dos_error::kWriteError;
    if (IsFinalIoFailure(error, mark)) break;
  }
  return error;
}

}  // namespace bront

#endif  // BRONT_SERVICES_RECORD_IO_H_
