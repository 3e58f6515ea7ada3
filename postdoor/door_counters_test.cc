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
  caller.bytes[484] = 50, caller.bytes[485] = 0;         // Credits
  caller.bytes[486] = 7, caller.bytes[487] = 0;          // Debits

  QbbsUser door;
  FillPattern(door);
  door.bytes[124] = 40, door.bytes[125] = 0;   // Credit
  door.bytes[126] = 9, door.bytes[127] = 0;    // Pending
  door.bytes[128] = 13, door.bytes[129] = 0;   // MsgsPosted
  door.bytes[138] = 2, door.bytes[139] = 0;    // DownloadCount, below the TAG value
  door.bytes[142] = 150, door.bytes[143] = 0;  // DownloadKTotal

  // What the door was given: the TAG values, the kilobytes rounded.
  CarryDoorCounters(DoorCounterValues::Of(door), {10, 5, 101, 50, 7}, caller, status);

  EXPECT_EQ(Word(status.bytes.data(), 3587), 65535);                // 65534 + 13 - 10, kept within the word
  EXPECT_EQ(Word(status.bytes.data(), 3607), 0);                    // 1 + 2 - 5, not below 0
  const std::array<uint8_t, 6> kb_1049{0x8B, 0, 0, 0, 0x20, 0x03};  // 1000 + 150 - 101
  EXPECT_TRUE(std::equal(kb_1049.begin(), kb_1049.end(), status.bytes.begin() + 3557));
  EXPECT_EQ(Word(caller.bytes.data(), 468), 13);
  EXPECT_EQ(Word(caller.bytes.data(), 476), 2);
  EXPECT_EQ(Word(caller.bytes.data(), 484), 40);
  EXPECT_EQ(Word(caller.bytes.data(), 486), 9);
  EXPECT_EQ(caller.Get(TagUser::DownloadK), 149.5);  // 100.5 + 150 - 101, the half kept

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

uint16_t Credits(const TagUser& caller) { return caller.Get(TagUser::Credits); }

// The change the door made lands on the record as it stands now, whatever
// the door was given; each case is one counter.
TEST(CarryDoorCounters, TheDoorsChangeIsAddedToTheRecordAsItStands) {
  struct Case {
    const char* name;
    uint16_t now;    // the TAG value when brontupd reads it
    uint16_t given;  // the value in the door's record at the start
    uint16_t door;   // the value the door left
    uint16_t expected;
  };
  const Case credits[] = {
      {"credits above the cap, 10 spent", 40000, 32000, 31990, 39990},
      {"100 given by the sysop during the call", 150, 50, 40, 140},
      {"spending more than there is stops at 0", 5, 50, 0, 0},
      {"a gift beyond 65535 stops there", 65530, 50, 100, 65535},
      {"a wrap inside the door is growth", 10, 65535, 2, 13},
  };
  for (const Case& c : credits) {
    TagStatus status;
    TagUser caller;
    caller.Set(TagUser::Credits, c.now);
    CarryDoorCounters({0, 0, 0, c.door, 0}, {0, 0, 0, c.given, 0}, caller, status);
    EXPECT_EQ(Credits(caller), c.expected) << c.name;
    caller.Set(TagUser::Debits, c.now);
    CarryDoorCounters({0, 0, 0, 0, c.door}, {0, 0, 0, 0, c.given}, caller, status);
    EXPECT_EQ(caller.Get(TagUser::Debits), c.expected) << c.name << " (debits)";
  }
}

TEST(CarryDoorCounters, KilobytesAboveSixteenBitsAreKept) {
  TagStatus status;
  status.Set(TagStatus::DownloadKToday, 500.0);
  TagUser caller;
  caller.Set(TagUser::DownloadK, 70000.0);
  caller.Set(TagUser::Posts, 65535);
  status.Set(TagStatus::PostsToday, 65535);
  // brontel gave the low 16 bits, 4464; the door added 100 KB and one post,
  // which wrapped its copy of the posts to 0.
  CarryDoorCounters({0, 0, 4564, 0, 0}, {65535, 0, 4464, 0, 0}, caller, status);
  EXPECT_EQ(caller.Get(TagUser::DownloadK), 70100.0);
  EXPECT_EQ(status.Get(TagStatus::DownloadKToday), 600.0);
  // A post beyond the largest word leaves the largest word.
  EXPECT_EQ(caller.Get(TagUser::Posts), 65535);
  EXPECT_EQ(status.Get(TagStatus::PostsToday), 65535);
}

// Every counter the door's run is carried into, at both ends of its field,
// and the reals with a fraction the door never saw.
TEST(CarryDoorCounters, EveryCounterStaysWithinItsField) {
  struct Case {
    const char* name;
    uint16_t now;         // every word counter, caller's and day's
    double now_k;         // the caller's and the day's kilobytes
    int change;           // the door's change of every counter
    uint16_t expected;
    double expected_k;
  };
  const Case cases[] = {
      {"nothing done keeps the fraction", 7, 100000.5, 0, 7, 100000.5},
      {"growth keeps the fraction", 7, 2.25, 3, 10, 5.25},
      {"lowered by 5 from 1 stops at 0", 1, 1.0, -5, 0, 0.0},
      {"kilobytes lowered below zero stop at 0", 300, 100.0, -300, 0, 0.0},
      {"grown past the largest word stops there", 65534, 5.0, 10, 65535, 15.0},
      {"a change of 0 at both ends", 65535, 0.0, 0, 65535, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TagStatus status;
    TagUser caller;
    status.Set(TagStatus::PostsToday, c.now);
    status.Set(TagStatus::DownloadsToday, c.now);
    status.Set(TagStatus::DownloadKToday, c.now_k);
    for (const WordField field : {TagUser::Posts, TagUser::Downloads, TagUser::Credits, TagUser::Debits}) {
      caller.Set(field, c.now);
    }
    caller.Set(TagUser::DownloadK, c.now_k);
    const uint16_t given = 1000;
    const auto door = static_cast<uint16_t>(given + c.change);
    CarryDoorCounters({door, door, door, door, door}, {given, given, given, given, given}, caller, status);
    EXPECT_EQ(status.Get(TagStatus::PostsToday), c.expected);
    EXPECT_EQ(status.Get(TagStatus::DownloadsToday), c.expected);
    EXPECT_EQ(status.Get(TagStatus::DownloadKToday), c.expected_k);
    for (const WordField field : {TagUser::Posts, TagUser::Downloads, TagUser::Credits, TagUser::Debits}) {
      EXPECT_EQ(caller.Get(field), c.expected);
    }
    EXPECT_EQ(caller.Get(TagUser::DownloadK), c.expected_k);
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
