// The pending I/O error: a failed file operation leaves its DOS error number
// pending; TakeIoError() returns it and clears it. A failed operation never
// blocks later ones, and a later success does not clear a pending error.
#ifndef BRONT_PLATFORM_IO_ERROR_H_
#define BRONT_PLATFORM_IO_ERROR_H_

#include <string>

namespace bront {

namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;  // also a lock conflict, a directory where a file should be
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidAccessCode = 12;  // an open mode whose access bits are not 0, 1 or 2
inline constexpr int kReadError = 100;   // also reading past the end
inline constexpr int kWriteError = 101;  // also a full disk
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;  // read-only file system
}  // namespace dos_error

// Records `code` as the pending error (the latest failure wins).
void SetIoError(int code);
// Returns the pending error (0 when none) and clears it.
int TakeIoError();
// The pending error without clearing it.
int PeekIoError();
// The DOS number for a host errno value.
int DosErrorFromErrno(int err);
// A short English description of a DOS error number, for messages.
std::string DosErrorText(int code);

}  // namespace bront

#endif  // BRONT_PLATFORM_IO_ERROR_H_
