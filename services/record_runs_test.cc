#include "services/record_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/record.h"
#include "platform/io_error.h"
#include "services/in_process_board.h"

namespace bront {
namespace {

using Record = FixedRecord<3>;

// A file of `count` records, record n holding n in its first two bytes, and
// `tail` bytes of a partial record after them.
std::vector<uint8_t> RecordsFile(int count, int tail) {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < count; ++n) bytes.insert(bytes.end(), {uint8_t(n), uint8_t(n >> 8), 0x5A});
  bytes.insert(bytes.end(), static_cast<size_t>(tail), 0xEE);
  return bytes;
}

// Runs of four: whole runs, a shorter end read record by record, from any
// first record; a record past the whole ones fails alone.
TEST(RecordRunReaderTest, GivesEveryRecordInOrderWhateverTheRunsAndTheEnd) {
  const struct {
    int count, tail, first;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 0, 0}, {9, 0, 1}, {11, 2, 1}, {12, 1, 5}, {13, 0, 12}};
  for (const auto& c : cases) {
    testing::InProcessBoard board;
    board.WriteBytes("R.DAT", RecordsFile(c.count, c.tail));
    DosFile file(Record::kSize);
    ASSERT_TRUE(file.Open("C:\\R.DAT", file_mode::kReadOnlyDenyWrite));
    RecordRunReader<Record, 4> reader(file, c.count);
    for (int n = c.first; n < c.count; ++n) {
      Record* record = nullptr;
      ASSERT_EQ(reader.Read(n, &record), 0) << n << " of " << c.count;
      EXPECT_EQ(record->bytes[0] | record->bytes[1] << 8, n) << n << " of " << c.count;
      EXPECT_EQ(record->bytes[2], 0x5A);
    }
    Record* past = nullptr;
    EXPECT_EQ(reader.Read(c.count, &past), dos_error::kReadError) << c.count;
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(file.record_size(), Record::kSize) << "the file is left with its own record size";
    EXPECT_EQ(TakeIoError(), 0);
  }
}

}  // namespace
}  // namespace bront
