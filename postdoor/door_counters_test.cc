#include "postdoor/door_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace bront {
namespace {

template <typename R>
void FillPattern(R& record) {
  for (size_t i = 0; i < record.bytes.size(); ++i) record.bytes[i] = static_cast<uint8_t>(i * 13 + 1);
}

uint16_t Word(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

TEST(CarryDoorCounters, ChangesOnlyTheCountersAndTheDayTotals) {
  TagStatus status;
  FillPattern(status);
  TagUser caller;
  FillPattern(caller);
  const TagStatus status_before = status;
  const TagUser caller_before = caller;
  // The caller's kilobytes: 0x87 ... 0x49 is 100.5; the day's: 0x8A ... 0x7A is 1000.
  const std::array<uint8_t, 6> kb_100_5{0x87, 0, 0, 0, 0, 0x49};
  const std::array<uint8_t, 6> kb_1000{0x8A, 0, 0, 0, 0, 0x7A};
  std::copy(kb_100_5.begin(), kb_100_5.end(), caller.bytes.begin() + 458);
  std::copy(kb_1000.begin(), kb_1000.end(), status.bytes.begin() + 3557);
  caller.bytes[468] = 10, caller.bytes[469] = 0;         // Posts
  caller.bytes[476] = 5, caller.bytes[477] = 0;          // Downloads
  status.bytes[3587] = 0xFE, status.bytes[3588] = 0xFF;  // PostsToday 65534
  status.bytes[3607] = 1, status.bytes[3608] = 0;        // DownloadsToday

  QbbsUser door;
  FillPattern(door);
  door.bytes[124] = 40, door.bytes[125] = 0;   // Credit
  door.bytes[126] = 9, door.bytes[127] = 0;    // Pending
  door.bytes[128] = 13, door.bytes[129] = 0;   // MsgsPosted
  door.bytes[138] = 2, door.bytes[139] = 0;    // DownloadCount, below the TAG value
  door.bytes[142] = 150, door.bytes[143] = 0;  // DownloadKTotal

  CarryDoorCounters(door, caller, status);

  EXPECT_EQ(Word(status.bytes.data(), 3587), 1);                    // 65534 + 13 - 10, wrapped
  EXPECT_EQ(Word(status.bytes.data(), 3607), 65534);                // 1 + 2 - 5, wrapped
  const std::array<uint8_t, 6> kb_1049{0x8B, 0, 0, 0, 0x20, 0x03};  // 1000 + 150 - 101
  EXPECT_TRUE(std::equal(kb_1049.begin(), kb_1049.end(), status.bytes.begin() + 3557));
  EXPECT_EQ(Word(caller.bytes.data(), 468), 13);
  EXPECT_EQ(Word(caller.bytes.data(), 476), 2);
  EXPECT_EQ(Word(caller.bytes.data(), 484), 40);
  EXPECT_EQ(Word(caller.bytes.data(), 486), 9);
  const std::array<uint8_t, 6> kb_150{0x88, 0, 0, 0, 0, 0x16};
  EXPECT_TRUE(std::equal(kb_150.begin(), kb_150.end(), caller.bytes.begin() + 458));

  for (size_t i = 0; i < TagStatus::kSize; ++i) {
    bool counter = (i >= 3557 && i < 3563) || i == 3587 || i == 3588 || i == 3607 || i == 3608;
    if (!counter) {
      ASSERT_EQ(status.bytes[i], status_before.bytes[i]) << "status byte " << i;
    }
  }
  for (size_t i = 0; i < TagUser::kSize; ++i) {
    bool counter =
        (i >= 458 && i < 464) || i == 468 || i == 469 || i == 476 || i == 477 || (i >= 484 && i < 488);
    if (!counter) {
      ASSERT_EQ(caller.bytes[i], caller_before.bytes[i]) << "user byte " << i;
    }
  }
}

TEST(RoundedText, RoundsHalvesAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.5, "3"},  {2.4, "2"}, {-2.5, "-3"},       {-2.4, "-2"},
      {-0.4, "0"}, {0.0, "0"}, {65535.5, "65536"}, {1e30, "1000000000000000019884624838656"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundedText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace bront
