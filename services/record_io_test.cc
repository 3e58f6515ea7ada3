/*
 * Checks the retrying record reads and writes on a real file of four-byte records on a temporary
 * drive C:. The fixture clears the pending error before each test, so an error found afterwards
 * comes from the test itself. Returned error, record buffer and file bytes are compared.
 */
#include "services/record_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "formats/record.h"
#include "platform/io_error.h"
#include "platform/testing_temp_folder.h"
#include "services/in_process_board.h"

namespace bront {
namespace {

using Record = FixedRecord<4>;

Record Filled(uint8_t value) {
  Record r;
  r.bytes.fill(value);
  return r;
}

class RecordRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeIoError();
    board_.WriteBytes("R.DAT", {1, 1, 1, 1, 2, 2, 2, 2, 3, 3});  // two records and a partial tail
    ASSERT_TRUE(file_.Open("C:\\R.DAT", file_mode::kReadWrite));
  }
  testing::InProcessBoard board_;
  // Declared after board_, so it is destroyed first, while the folder still exists. The 4 must
  // equal the size of Record.
  DosFile file_{4};
};

TEST_F(RecordRetryTest, ReadsAnExistingRecordAtOnce) {
  Record r = Filled(0xEE);
  EXPECT_EQ(ReadRecordWithRetry(file_, 1, r), 0);
  EXPECT_EQ(r, Filled(2));
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(RecordRetryTest, ReadPastTheEndFailsAndLeavesTheRecord) {
  // Record 2 starts at byte 8 of 10, so only two of its four bytes exist; record 5 would start at
  // byte 20.
  for (int64_t n : {2, 5}) {  // the partial tail, and beyond the file
    Record r = Filled(0xEE);
    EXPECT_EQ(ReadRecordWithRetry(file_, n, r), dos_error::kReadError) << n;
    EXPECT_EQ(r, Filled(0xEE)) << n;
    EXPECT_EQ(TakeIoError(), 0) << "the error is returned, not left pending";
  }
}

TEST_F(RecordRetryTest, PendingErrorFromEarlierDoesNotFailARead) {
  SetIoError(dos_error::kAccessDenied);
  Record r;
  // A read that succeeds returns before TakeIoError is called, so the older error is still pending
  // afterwards.
  EXPECT_EQ(ReadRecordWithRetry(file_, 0, r), 0);
  EXPECT_EQ(r, Filled(1));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
}

TEST_F(RecordRetryTest, WritesAtThePosition) {
  // Record 3 starts at byte 12 and the file ends at 10, so bytes 10 and 11 become the zeros
  // expected below.
  EXPECT_EQ(WriteRecordWithRetry(file_, 3, Filled(9)), 0);
  ASSERT_TRUE(file_.Close());
  EXPECT_EQ(board_.ReadBytes("R.DAT"),
            (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 0, 0, 9, 9, 9, 9}));
}

TEST(RecordRetryFailureTest, WriteToAReadOnlyFileFails) {
  testing::InProcessBoard board;
  board.WriteBytes("R.DAT", {1, 1, 1, 1});
  DosFile file(4);
  ASSERT_TRUE(file.Open("C:\\R.DAT", file_mode::kReadOnlyDenyWrite));
  EXPECT_NE(WriteRecordWithRetry(file, 0, Filled(9)), 0);
  EXPECT_EQ(TakeIoError(), 0);
  file.Close();
  EXPECT_EQ(board.ReadBytes("R.DAT"), (std::vector<uint8_t>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace bront
