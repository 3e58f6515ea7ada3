// Hand-made record bytes for brontel's tests, laid out from the record
// tables by offset (not by the field descriptors under test), and the
// known caller the tests run with.
#ifndef BRONT_DOORPREP_DOOR_TEST_RECORDS_H_
#define BRONT_DOORPREP_DOOR_TEST_RECORDS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront::doorprep_test {

template <typename R>
void PutText(R& r, size_t offset, std::string_view text) {
  r.bytes.at(offset) = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) r.bytes.at(offset + 1 + i) = static_cast<uint8_t>(text[i]);
}
template <typename R>
void PutWord(R& r, size_t offset, uint16_t v) {
  r.bytes.at(offset) = static_cast<uint8_t>(v);
  r.bytes.at(offset + 1) = static_cast<uint8_t>(v >> 8);
}
template <typename R>
void PutLong(R& r, size_t offset, uint32_t v) {
  PutWord(r, offset, static_cast<uint16_t>(v));
  PutWord(r, offset + 2, static_cast<uint16_t>(v >> 16));
}
template <typename R>
void PutRaw(R& r, size_t offset, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) r.bytes.at(offset++) = v;
}
template <typename R>
std::string Bytes(const R& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

// STATUS.DAT: USER.LST in PathD C:\TAG\, automatic flag X from level 10,
// node taken from QUICKCFG.DAT unless `multi_node`.
inline TagStatus MakeStatus(int multi_node_number = 0) {
  TagStatus s;
  PutText(s, 260, "LAST CALLER NAME");  // LastCaller
  s.bytes[356] = 'X';                    // AutoFlagLetter
  s.bytes[357] = 10;                     // AutoFlagMinLevel
  PutText(s, 363, "01-01-94");           // StartDate
  PutText(s, 814, "C:\\TAG\\");          // PathD
  PutWord(s, 3585, 1234);                // CallCount
  if (multi_node_number != 0) {
    s.bytes[3628] = static_cast<uint8_t>(multi_node_number);  // NodeNumber
    s.bytes[3636] = 1;                                         // MultiNode
  }
  return s;
}

// QUICKCFG.DAT of node 1 with the message base in C:\QBBS\MSG\.
inline QuickCfg MakeQuickCfg() {
  QuickCfg c;
  c.bytes[2] = 1;                            // NodeNumber
  PutText(c, 822, "C:\\QBBS\\MSG\\");       // MsgBasePath
  PutText(c, 1443, "SYSOP ONE");             // SysopName
  PutText(c, 1479, "KELVARN TEST BOARD");    // SystemName
  return c;
}

// A user with only names and number set.
inline TagUser MakePlainUser(std::string_view handle, std::string_view real_name, int16_t number) {
  TagUser u;
  PutText(u, 0, handle);
  PutText(u, 37, real_name);
  PutWord(u, 464, static_cast<uint16_t>(number));
  u.bytes[504] = 'M';
  return u;
}

// The known caller, USER.LST record 2.
inline TagUser MakeCaller() {
  TagUser u;
  PutText(u, 0, "Johnny");                 // Handle
  PutText(u, 37, "JOHN Q PUBLIC");         // RealName
  PutText(u, 136, "OTTAWA, ON");           // CityState
  PutWord(u, 198, 0xBC67);                 // LastOnDate: 94, month 3, day 7
  PutWord(u, 200, 0x48AF);                 // LastOnTime: 09:05:30
  PutText(u, 202, "SECRET");               // Password
  PutText(u, 219, "613-555-0100");         // HomePhone
  PutText(u, 243, "613-555-0199");         // DataPhone
  PutRaw(u, 452, {0x82, 0, 0, 0, 0, 0x20});  // UploadK 2.5
  PutRaw(u, 458, {0x87, 0, 0, 0, 0, 0x48});  // DownloadK 100.0
  PutWord(u, 464, 2);                      // UserNumber
  PutWord(u, 468, 5);                      // Posts
  PutWord(u, 472, 30);                     // Calls
  PutWord(u, 474, 1);                      // Uploads
  PutWord(u, 476, 4);                      // Downloads
  PutWord(u, 482, 12);                     // MinutesUsed
  PutWord(u, 484, 40000);                  // Credits
  PutWord(u, 486, 7);                      // Debits
  PutWord(u, 492, 0xB421);                 // date: 90, month 1, day 1
  u.bytes[497] = 20;                       // SecLevel
  u.bytes[501] = 24;                       // ScreenLines
  u.bytes[504] = 'M';                      // Gender
  PutRaw(u, 509, {0x02, 0, 0, 0x04});      // AccessFlags A and Z
  PutRaw(u, 513, {0, 0, 0x01});            // Options: 16
  return u;
}

// The caller's USERS.BBS record as brontel makes it for the door
// (automatic flag X, credit capped) or as the full rebuild makes it.
inline QbbsUser ExpectedCallerRecord(bool caller_variant, bool local_call = false) {
  QbbsUser q;
  PutText(q, 0, "JOHN Q PUBLIC");
  PutText(q, 36, "OTTAWA");
  PutText(q, 62, "SECRET");
  PutText(q, 78, "613-555-0199");
  PutText(q, 91, "613-555-0100");
  PutText(q, 104, "09:05");
  PutText(q, 110, "03-07-94");
  q.bytes[119] = 0x7C;  // 0x34 + option 16
  if (caller_variant) {
    PutRaw(q, 120, {0x03, 0, 0, 0x05});  // bits 0, A, Z and X
  } else {
    PutRaw(q, 120, {0x03, 0, 0, 0x04});
  }
  PutWord(q, 124, caller_variant ? 32000 : 40000);
  PutWord(q, 126, 7);
  PutWord(q, 128, 5);
  PutWord(q, 132, 20);
  PutWord(q, 134, 30);
  PutWord(q, 136, 1);
  PutWord(q, 138, 4);
  PutWord(q, 140, 3);
  PutWord(q, 142, 100);
  PutWord(q, 146, 12);
  PutWord(q, 148, local_call ? 23 : 24);
  PutWord(q, 152, 2);
  PutLong(q, 154, 142445);  // 1 January 1990 in days from 1 January 1600
  return q;
}

// A user of MakePlainUser after the full rebuild.
inline QbbsUser ExpectedPlainRecord(std::string_view real_name, int16_t number) {
  QbbsUser q;
  PutText(q, 0, real_name);
  PutText(q, 104, "00:00");
  PutText(q, 110, "00-00-00");
  q.bytes[119] = number == 0 ? 0x35 : 0x34;
  PutRaw(q, 120, {0x01, 0, 0, 0});
  PutWord(q, 152, static_cast<uint16_t>(number));
  PutLong(q, 154, 109572);  // the day count of a date of 0
  return q;
}

// EXITINFO.BBS for the known caller; the login time and date (420..434)
// are left 0 for the caller of this to fill in from the file.
inline ExitInfo ExpectedExitInfo(const QbbsUser& user, uint16_t baud, uint16_t minutes, uint16_t limit_k) {
  ExitInfo e;
  PutWord(e, 0, baud);
  PutLong(e, 2, 1234);
  PutText(e, 6, "LAST CALLER NAME");
  PutText(e, 170, "01-01-94");
  for (size_t i = 0; i < QbbsUser::kSize; ++i) e.bytes[241 + i] = user.bytes[i];
  PutWord(e, 435, minutes);
  PutLong(e, 437, 20);
  PutLong(e, 441, 32000);
  PutWord(e, 445, 1);
  PutWord(e, 447, 32);
  PutWord(e, 451, limit_k);
  e.bytes[454] = 1;
  PutText(e, 635, "MESSAGE");
  return e;
}

}  // namespace bront::doorprep_test

#endif  // BRONT_DOORPREP_DOOR_TEST_RECORDS_H_
