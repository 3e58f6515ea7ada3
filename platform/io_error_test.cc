/*
 * Checks how host errno values become DOS numbers and failure kinds, how the pending error and the
 * latest failure are kept, and the message texts. The two errno functions depend only on their
 * argument, so their tests walk tables of pairs. The failure state is global to the process, so
 * its test empties the pending number at both ends and compares with marks, not with absolute
 * counts.
 */
#include "platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bront {
namespace {

TEST(DosErrorFromErrno, HostErrorsGetTheirDosNumbers) {
  // EACCES, EPERM, EISDIR and EAGAIN have no case of their own in the switch; they get 5 from its
  // default.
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

TEST(IoErrorKindFromErrno, OnlyWhatAnotherProgramCanClearIsTransient) {
  // ENFILE and EMFILE share DOS number 4 but differ in kind, so the kind cannot be worked out from
  // the number.
  const std::pair<int, IoErrorKind> cases[] = {
      {EAGAIN, IoErrorKind::kTransient},  {EINTR, IoErrorKind::kTransient},
      {EBUSY, IoErrorKind::kTransient},   {ETXTBSY, IoErrorKind::kTransient},
      {ENFILE, IoErrorKind::kTransient},  {ENOSPC, IoErrorKind::kFinal},
      {EDQUOT, IoErrorKind::kFinal},      {EFBIG, IoErrorKind::kFinal},
      {EROFS, IoErrorKind::kFinal},       {EACCES, IoErrorKind::kFinal},
      {EPERM, IoErrorKind::kFinal},       {EISDIR, IoErrorKind::kFinal},
      {EIO, IoErrorKind::kFinal},         {EMFILE, IoErrorKind::kFinal},
      {ENOTDIR, IoErrorKind::kFinal},     {EBADF, IoErrorKind::kFinal},
      {ESTALE, IoErrorKind::kTransient},  {ENOLCK, IoErrorKind::kFinal},
      {ENOTCONN, IoErrorKind::kFinal},
  };
  for (const auto& [err, kind] : cases) {
    SCOPED_TRACE(err);
    EXPECT_EQ(IoErrorKindFromErrno(err), kind);
  }
}

TEST(IsFinalIoFailure, AsksAboutTheLatestFailureAfterTheMark) {
  // Taking clears only the pending number; the failure count stays, so the mark comes from the
  // current count.
  TakeIoError();
  uint64_t mark = IoFailureMark();
  EXPECT_FALSE(IsFinalIoFailure(dos_error::kWriteError, mark)) << "no failure since the mark";
  SetIoError(dos_error::kWriteError, IoErrorKind::kFinal);
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  EXPECT_TRUE(IsFinalIoFailure(dos_error::kWriteError, mark)) << "the kind outlives the take";
  EXPECT_FALSE(IsFinalIoFailure(dos_error::kAccessDenied, mark)) << "another number is another failure";
  EXPECT_FALSE(IsFinalIoFailure(0, mark));
  // The count must be greater than the mark, so a mark taken now shuts out the failure just seen.
  EXPECT_FALSE(IsFinalIoFailure(dos_error::kWriteError, IoFailureMark())) << "an older failure";

  mark = IoFailureMark();
  SetIoError(dos_error::kAccessDenied, IoErrorKind::kTransient);
  EXPECT_FALSE(IsFinalIoFailure(dos_error::kAccessDenied, mark));
  // The mark stays the same for these three failures with number 5; only the kind of the last one
  // decides.
  SetIoError(dos_error::kAccessDenied);  // without a kind: transient, retried as before
  EXPECT_FALSE(IsFinalIoFailure(dos_error::kAccessDenied, mark));
  SetIoError(dos_error::kAccessDenied, IoErrorKind::kFinal);
  EXPECT_TRUE(IsFinalIoFailure(dos_error::kAccessDenied, mark)) << "the latest failure wins";
  TakeIoError();
}

TEST(DosErrorText, NamesEachNumber) {
  EXPECT_EQ(DosErrorText(dos_error::kFileNotFound), "file not found");
  EXPECT_EQ(DosErrorText(dos_error::kAccessDenied), "access denied");
  EXPECT_EQ(DosErrorText(dos_error::kWriteProtected), "disk is write-protected");
  // A number without a text of its own is spelled out.
  EXPECT_EQ(DosErrorText(77), "error 77");
}

}  // namespace
}  // namespace bront
