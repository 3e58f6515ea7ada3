/*
 * Pins the modem, board and file entry fields to offsets typed in as plain numbers, so a changed
 * descriptor fails here even when reads and writes still agree with each other. Single fields are
 * probed in zeroed records by the shared helpers; the other checks put hand-made bytes over filler
 * and read them back.
 */
#include "formats/tag_boards.h"

#include <string>

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

TEST(TagModemTest, FieldsFromHandMadeBytes) {
  TagModem m = FilledRecord<TagModem>();
  m.bytes[66] = 7;
  PutCounted(m, 3466, 11, "ATZ&C1&D2|~");
  PutCounted(m, 3596, 4, "ATH1");
  // Low byte first, 0x60 and 0x09 make 0x0960, which is 2400.
  PutBytes(m, 4116, {0x60, 0x09});
  EXPECT_EQ(m.Get(TagModem::ModemSetting), 7);
  EXPECT_EQ(m.Get(TagModem::InitString), "ATZ&C1&D2|~");
  EXPECT_EQ(m.Get(TagModem::BusyString), "ATH1");
  EXPECT_EQ(m.Get(TagModem::ModemValue), 2400);
  ExpectStringAt<TagModem>("InitString", TagModem::InitString, 3466, 129);
  // A length byte counts to 255 at most, so the helper expects 255 characters here although the
  // field has room for 519.
  ExpectStringAt<TagModem>("BusyString", TagModem::BusyString, 3596, 519);
}

TEST(TagMsgBoardTest, FieldsSitWhereTheLayoutPutsThem) {
  using B = TagMsgBoard;
  ExpectStringAt<B>("Name", B::Name, 0, 64);
  ExpectStringAt<B>("MsgPath", B::MsgPath, 68, 64);
  ExpectStringAt<B>("Origin", B::Origin, 133, 65);
  const struct {
    const char* name;
    ByteField field;
    size_t offset;
  } bytes[] = {
      {"BoardKind", B::BoardKind, 65},         {"BaseFormat", B::BaseFormat, 66},
      {"HudsonBoard", B::HudsonBoard, 67},     {"FirstLevel", B::FirstLevel, 201},
      {"SecondLevel", B::SecondLevel, 202},    {"KindsOverride", B::KindsOverride, 226},
      {"ModeCode", B::ModeCode, 228},          {"UsesAddress", B::UsesAddress, 284},
      {"KindsCode", B::KindsCode, 488},
  };
  for (const auto& b : bytes) ExpectByteAt<B>(b.name, b.field, b.offset);
  // The helper casts what it reads to an unsigned byte, so 0xA5 also matches for a character field
  // where char is signed.
  ExpectByteAt<B>("FirstLetter", B::FirstLetter, 199);
  ExpectByteAt<B>("SecondLetter", B::SecondLetter, 200);
  ExpectWordAt<B>("FirstLimit", B::FirstLimit, 205);
  ExpectWordAt<B>("SecondLimit", B::SecondLimit, 207);
  ExpectWordAt<B>("Zone", B::Zone, 464);
  ExpectWordAt<B>("Net", B::Net, 466);
  ExpectWordAt<B>("Node", B::Node, 468);
  ExpectWordAt<B>("Point", B::Point, 470);
}

TEST(TagMsgBoardTest, AddressOfTheBoard) {
  TagMsgBoard b = FilledRecord<TagMsgBoard>();
  // The words are 0x0001 = 1, 0x0195 = 405, 0xFFFE = -2 when signed, and 0x0003 = 3.
  PutBytes(b, 464, {0x01, 0x00, 0x95, 0x01, 0xFE, 0xFF, 0x03, 0x00});
  EXPECT_EQ(BoardAddress(b), (NetAddress{1, 405, -2, 3}));
}

TEST(TagFileBoardTest, FieldsSitWhereTheLayoutPutsThem) {
  using B = TagFileBoard;
  ExpectStringAt<B>("Name", B::Name, 0, 39);
  ExpectStringAt<B>("ListName", B::ListName, 40, 8);
  ExpectStringAt<B>("AreaPath", B::AreaPath, 49, 77);
  ExpectByteAt<B>("AreaOptions", B::AreaOptions, 127);
  ExpectByteAt<B>("Level", B::Level, 128);
  ExpectByteAt<B>("Letter", B::Letter, 130);
  ExpectByteAt<B>("AreaFlags", B::AreaFlags, 131);
}

TEST(TagFileEntryTest, NameAndDescription) {
  TagFileEntry e = FilledRecord<TagFileEntry>();
  // The explicit length 12 keeps the NULs, at which a plain literal would end; the length byte
  // counts them, so the read must return them too.
  PutCounted(e, 0, 12, std::string("ABC.ZIP\0\0\0\0\0", 12));
  PutCounted(e, 13, 250, std::string(133, 'd'));  // length byte beyond the record's end
  EXPECT_EQ(e.Get(TagFileEntry::FileName), std::string("ABC.ZIP\0\0\0\0\0", 12));
  EXPECT_EQ(e.Get(TagFileEntry::Description), std::string(133, 'd'));
}

}  // namespace
}  // namespace bront
