#include "platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bront {
namespace {

TEST(DosErrorFromErrno, HostErrorsGetTheirDosNumbers) {
  const std::pair<int, int> cases[] = {
      {0, 0},
      {ENOENT, dos_error::kFileNotFound},
      {ENOTDIR, dos_error::kPathNotFound},
      {EMFILE, dos_error::kTooManyOpenFiles},
      {ENFILE, dos_error::kTooManyOpenFiles},
      {EACCES, dos_error::kAccessDenied},
      {EPERM, dos_error::kAccessDenied},
      {EISDIR, dos_error::kAccessDenied},
      {EAGAIN, dos_error::kAccessDenied},  // a lock held elsewhere
      {EBADF, dos_error::kInvalidHandle},
      {ENOSPC, dos_error::kWriteError},
      {EDQUOT, dos_error::kWriteError},
      {EROFS, dos_error::kWriteProtected},
  };
  for (const auto& [err, dos] : cases) {
    SCOPED_TRACE(err);
    EXPECT_EQ(DosErrorFromErrno(err), dos);
  }
}

TEST(DosErrorText, NamesEachNumber) {
  EXPECT_EQ(DosErrorText(dos_error::kFileNotFound), "file not found");
  EXPECT_EQ(DosErrorText(dos_error::kAccessDenied), "access denied");
  EXPECT_EQ(DosErrorText(dos_error::kWriteProtected), "disk is write-protected");
  EXPECT_EQ(DosErrorText(77), "error 77");
}

}  // namespace
}  // namespace bront
