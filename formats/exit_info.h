// EXITINFO.BBS: the one 644-byte record passed to the door and back.
#ifndef BRONT_FORMATS_EXIT_INFO_H_
#define BRONT_FORMATS_EXIT_INFO_H_

#include "formats/qbbs_user.h"
#include "formats/record.h"

namespace bront {

class ExitInfo : public FixedRecord<644> {
 public:
  static constexpr WordField BaudRate{0};
  static constexpr LongField Long2{2};                // call count
  static constexpr StringField LastCallerName{6, 35};
  static constexpr BlockField Block42{42, 128};
  static constexpr StringField LogStartDate{170, 8};
  static constexpr BlockField Block179{179, 48};      // 24 words
  static constexpr BlockField Block227{227, 14};      // 7 words
  static constexpr BlockField User{241, 158};         // a QbbsUser
  static constexpr BlockField Block399{399, 19};
  static constexpr ByteField Byte418{418};
  static constexpr ByteField Byte419{419};
  static constexpr StringField LoginTime{420, 5};
  static constexpr StringField LoginDate{426, 8};
  static constexpr WordField TimeLimit{435};
  static constexpr LongField LoginLevel{437};
  static constexpr LongField CreditLimit{441};
  static constexpr IntField UserIndex{445};
  static constexpr WordField Word447{447};            // written as 32
  static constexpr WordField Word449{449};
  static constexpr WordField DownloadLimitK{451};
  static constexpr ByteField Byte453{453};
  static constexpr ByteField Byte454{454};            // written as 1
  static constexpr BlockField Block455{455, 180};     // 20 x 9 bytes
  static constexpr StringField MenuName{635, 8};
};
static_assert(sizeof(ExitInfo) == 644);
static_assert(ExitInfo::User.size == QbbsUser::kSize);
static_assert(EndOf(ExitInfo::MenuName) == ExitInfo::kSize);

// The embedded user record, copied out or in as a whole.
QbbsUser ExitUser(const ExitInfo& info);
void SetExitUser(ExitInfo& info, const QbbsUser& user);

}  // namespace bront

#endif  // BRONT_FORMATS_EXIT_INFO_H_
