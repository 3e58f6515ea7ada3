/*
 * Describes where the fields of TAG, QuickBBS and door records lie and how they are to be shown,
 * so that a dump can be driven by tables instead of code for each format. Each format has a
 * constant table of labels and field descriptors, and kLayouts ties it to a file type and a record
 * size. A caller finds a layout by type or by file name, then asks FieldOffset and FieldEnd for
 * the place of a field. The tables never change at run time, so the lookups need no set-up and can
 * come in any order.
 */
#include "tools/dump_tables.h"

#include <array>
#include <string>

#include "formats/door_base.h"
#include "formats/exit_info.h"
#include "formats/qbbs_file_area.h"
#include "formats/qbbs_msg_area.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/slk_table.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

namespace {

// A row holds a label, a descriptor and, where the default display does not fit, a Shown value.
// The label repeats the descriptor's name in this table, so a line of a dump leads straight back
// to the field in TagStatus. LevelTime and LevelRatio hold words by level, hence kLevelWords; a
// row without the mark compiles too and falls back to the default.
constexpr DumpField kTagStatusFields[] = {
    {"PathA", TagStatus::PathA},
    {"PathB", TagStatus::PathB},
    {"LastCaller", TagStatus::LastCaller},
    {"String341", TagStatus::String341},
    {"Byte354", TagStatus::Byte354},
    {"AutoFlagLetter", TagStatus::AutoFlagLetter},
    {"AutoFlagMinLevel", TagStatus::AutoFlagMinLevel},
    {"StartDate", TagStatus::StartDate},
    {"MainAddress", TagStatus::MainAddress},
    {"ModemIndex", TagStatus::ModemIndex},
    {"PathC", TagStatus::PathC},
    {"PathD", TagStatus::PathD},
    {"Byte856", TagStatus::Byte856},
    {"Byte857", TagStatus::Byte857},
    {"SystemName", TagStatus::SystemName},
    {"SysopName", TagStatus::SysopName},
    {"String946", TagStatus::String946},
    {"String987", TagStatus::String987},
    {"String1004", TagStatus::String1004},
    {"String1025", TagStatus::String1025},
    {"Real3545", TagStatus::Real3545},
    {"Real3551", TagStatus::Real3551},
    {"DownloadKToday", TagStatus::DownloadKToday},
    {"Word3581", TagStatus::Word3581},
    {"Word3583", TagStatus::Word3583},
    {"CallCount", TagStatus::CallCount},
    {"PostsToday", TagStatus::PostsToday},
    {"Word3589", TagStatus::Word3589},
    {"Word3591", TagStatus::Word3591},
    {"Word3593", TagStatus::Word3593},
    {"Word3603", TagStatus::Word3603},
    {"Word3605", TagStatus::Word3605},
    {"DownloadsToday", TagStatus::DownloadsToday},
    {"NodeNumber", TagStatus::NodeNumber},
    {"MultiNode", TagStatus::MultiNode},
    {"Byte3660", TagStatus::Byte3660},
    {"LevelTime", TagStatus::LevelTime, Shown::kLevelWords},
    {"LevelRatio", TagStatus::LevelRatio, Shown::kLevelWords},
};

// Dates and times need their marks here, because a descriptor tells only where a value lies and
// how it is stored, not that a number means a day. Marks do not carry over by likeness of name:
// LastDate and LastTime in kQbbsUserFields have none. Password carries kPassword, the one thing in
// this table that sets it apart from strings such as Handle.
constexpr DumpField kTagUserFields[] = {
    {"Handle", TagUser::Handle},
    {"RealName", TagUser::RealName},
    {"String74", TagUser::String74},
    {"String105", TagUser::String105},
    {"CityState", TagUser::CityState},
    {"String167", TagUser::String167},
    {"LastOnDate", TagUser::LastOnDate, Shown::kDate},
    {"LastOnTime", TagUser::LastOnTime, Shown::kTime},
    {"Password", TagUser::Password, Shown::kPassword},
    {"HomePhone", TagUser::HomePhone},
    {"String232", TagUser::String232},
    {"DataPhone", TagUser::DataPhone},
    {"String256", TagUser::String256},
    {"String297", TagUser::String297},
    {"String338", TagUser::String338},
    {"Date379", TagUser::Date379, Shown::kDate},
    {"Date381", TagUser::Date381, Shown::kDate},
    {"Char391", TagUser::Char391},
    {"Char392", TagUser::Char392},
    {"Char393", TagUser::Char393},
    {"Char394", TagUser::Char394},
    {"Real446", TagUser::Real446},
    {"UploadK", TagUser::UploadK},
    {"DownloadK", TagUser::DownloadK},
    {"UserNumber", TagUser::UserNumber},
    {"Posts", TagUser::Posts},
    {"Calls", TagUser::Calls},
    {"Uploads", TagUser::Uploads},
    {"Downloads", TagUser::Downloads},
    {"Word480", TagUser::Word480},
    {"MinutesUsed", TagUser::MinutesUsed},
    {"Credits", TagUser::Credits},
    {"Debits", TagUser::Debits},
    {"Word488", TagUser::Word488},
    {"Word490", TagUser::Word490},
    {"Date492", TagUser::Date492, Shown::kDate},
    {"SecLevel", TagUser::SecLevel},
    {"Byte498", TagUser::Byte498},
    {"Byte499", TagUser::Byte499},
    {"Byte500", TagUser::Byte500},
    {"ScreenLines", TagUser::ScreenLines},
    {"Byte502", TagUser::Byte502},
    {"Gender", TagUser::Gender},
    {"AccessFlags", TagUser::AccessFlags},
    {"Options", TagUser::Options},
    {"Date516", TagUser::Date516, Shown::kDate},
    {"Date518", TagUser::Date518, Shown::kDate},
    {"ColourSets", TagUser::ColourSets, Shown::kColourSets},
    {"Word578", TagUser::Word578},
};

constexpr DumpField kTagModemFields[] = {
    {"ModemSetting", TagModem::ModemSetting},
    {"InitString", TagModem::InitString},
    {"BusyString", TagModem::BusyString},
    {"ModemValue", TagModem::ModemValue},
};

// Zone, Net, Node and Point stand one after the other: shown as one address.
constexpr AddressField kBoardAddress{TagMsgBoard::Zone.offset};
// kBoardAddress knows only where Zone begins; the other three parts are taken to follow at
// two-byte steps. With Zone at 100, Net must be at 102, Node at 104 and Point at 106. Moving one
// of them in TagMsgBoard then stops the build, where the dump would otherwise show a wrong address
// without notice.
static_assert(TagMsgBoard::Net.offset == kBoardAddress.offset + 2);
static_assert(TagMsgBoard::Node.offset == kBoardAddress.offset + 4);
static_assert(TagMsgBoard::Point.offset == kBoardAddress.offset + 6);

// Zone, Net, Node and Point have no rows of their own, since the Address row covers them; adding
// one would show the same bytes twice. UsesAddress is a separate row, and the address is listed
// whatever that field holds.
constexpr DumpField kTagMsgBoardFields[] = {
    {"Name", TagMsgBoard::Name},
    {"BoardKind", TagMsgBoard::BoardKind},
    {"BaseFormat", TagMsgBoard::BaseFormat},
    {"HudsonBoard", TagMsgBoard::HudsonBoard},
    {"MsgPath", TagMsgBoard::MsgPath},
    {"Origin", TagMsgBoard::Origin},
    {"FirstLetter", TagMsgBoard::FirstLetter},
    {"SecondLetter", TagMsgBoard::SecondLetter},
    {"FirstLevel", TagMsgBoard::FirstLevel},
    {"SecondLevel", TagMsgBoard::SecondLevel},
    {"FirstLimit", TagMsgBoard::FirstLimit},
    {"SecondLimit", TagMsgBoard::SecondLimit},
    {"KindsOverride", TagMsgBoard::KindsOverride},
    {"ModeCode", TagMsgBoard::ModeCode},
    {"UsesAddress", TagMsgBoard::UsesAddress},
    {"Address", kBoardAddress},
    {"KindsCode", TagMsgBoard::KindsCode},
};

// AreaOptions and AreaFlags are marked kHexByte so that single bits can be read off: a byte of 18
// is hex 12, which is bits 4 and 1.
constexpr DumpField kTagFileBoardFields[] = {
    {"Name", TagFileBoard::Name},
    {"ListName", TagFileBoard::ListName},
    {"AreaPath", TagFileBoard::AreaPath},
    {"AreaOptions", TagFileBoard::AreaOptions, Shown::kHexByte},
    {"Level", TagFileBoard::Level},
    {"Letter", TagFileBoard::Letter},
    {"AreaFlags", TagFileBoard::AreaFlags, Shown::kHexByte},
};

// These rows serve file lists, whose names differ from area to area. That is why their layout goes
// by the bare type DIR and is found by extension in LayoutForFileName.
constexpr DumpField kTagFileEntryFields[] = {
    {"FileName", TagFileEntry::FileName},
    {"Description", TagFileEntry::Description},
};

// The limits are read as signed, unlike the level words of kTagStatusFields. It matters from 32768
// up: a 16-bit word of hex FFFF is -1 here and would be 65535 as unsigned.
constexpr DumpField kSlkTableFields[] = {
    {"Limits", SlkTable::Limits, Shown::kSignedLevelWords},
};

// This table has two uses: it is the layout of USERS.BBS, and QbbsUserDumpFields hands it out for
// a user record that lies inside another record. A row added, removed or marked differently here
// therefore changes both.
constexpr DumpField kQbbsUserFields[] = {
    {"Name", QbbsUser::Name},
    {"City", QbbsUser::City},
    {"Password", QbbsUser::Password, Shown::kPassword},
    {"DataPhone", QbbsUser::DataPhone},
    {"HomePhone", QbbsUser::HomePhone},
    {"LastTime", QbbsUser::LastTime},
    {"LastDate", QbbsUser::LastDate},
    {"Attributes", QbbsUser::Attributes, Shown::kHexByte},
    {"Flags", QbbsUser::Flags},
    {"Credit", QbbsUser::Credit},
    {"Pending", QbbsUser::Pending},
    {"MsgsPosted", QbbsUser::MsgsPosted},
    {"Word130", QbbsUser::Word130},
    {"SecurityLevel", QbbsUser::SecurityLevel},
    {"TimesCalled", QbbsUser::TimesCalled},
    {"UploadCount", QbbsUser::UploadCount},
    {"DownloadCount", QbbsUser::DownloadCount},
    {"UploadKTotal", QbbsUser::UploadKTotal},
    {"DownloadKTotal", QbbsUser::DownloadKTotal},
    {"TodayK", QbbsUser::TodayK},
    {"Elapsed", QbbsUser::Elapsed},
    {"ScreenLength", QbbsUser::ScreenLength},
    {"Word150", QbbsUser::Word150},
    {"OwnNumber", QbbsUser::OwnNumber},
    {"DateDayCount", QbbsUser::DateDayCount},
};

constexpr DumpField kAliasEntryFields[] = {
    {"Name", AliasEntry::Name},
};

// User is a whole QuickBBS user record inside this one, so it gets a single row and kQbbsUser
// instead of a copy of the user rows. Offsets in kQbbsUserFields count from the start of that
// inner record: a field at 36 there lies 36 bytes after User begins, not 36 bytes into
// EXITINFO.BBS. The password mark for the inner record comes from that table too.
constexpr DumpField kExitInfoFields[] = {
    {"BaudRate", ExitInfo::BaudRate},
    {"Long2", ExitInfo::Long2},
    {"LastCallerName", ExitInfo::LastCallerName},
    {"Block42", ExitInfo::Block42},
    {"LogStartDate", ExitInfo::LogStartDate},
    {"Block179", ExitInfo::Block179},
    {"Block227", ExitInfo::Block227},
    {"User", ExitInfo::User, Shown::kQbbsUser},
    {"Block399", ExitInfo::Block399},
    {"Byte418", ExitInfo::Byte418},
    {"Byte419", ExitInfo::Byte419},
    {"LoginTime", ExitInfo::LoginTime},
    {"LoginDate", ExitInfo::LoginDate},
    {"TimeLimit", ExitInfo::TimeLimit},
    {"LoginLevel", ExitInfo::LoginLevel},
    {"CreditLimit", ExitInfo::CreditLimit},
    {"UserIndex", ExitInfo::UserIndex},
    {"Word447", ExitInfo::Word447},
    {"Word449", ExitInfo::Word449},
    {"DownloadLimitK", ExitInfo::DownloadLimitK},
    {"Byte453", ExitInfo::Byte453},
    {"Byte454", ExitInfo::Byte454},
    {"Block455", ExitInfo::Block455},
    {"MenuName", ExitInfo::MenuName},
};

// The counters MsgsPosted, DownloadCount, DownloadKTotal, Credit and Pending have the same labels
// as in kQbbsUserFields, so this note can be compared line by line with the user shown from
// EXITINFO.BBS. Keep the labels alike when renaming one.
constexpr DumpField kDoorBaseFields[] = {
    {"Signature", DoorBase::Signature},
    {"Version", DoorBase::Version},
    {"Byte5", DoorBase::Byte5},
    {"RecordNumber", DoorBase::RecordNumber},
    {"Name", DoorBase::Name},
    {"MsgsPosted", DoorBase::MsgsPosted},
    {"DownloadCount", DoorBase::DownloadCount},
    {"DownloadKTotal", DoorBase::DownloadKTotal},
    {"Credit", DoorBase::Credit},
    {"Pending", DoorBase::Pending},
    {"Reserved", DoorBase::Reserved},
};

// The four parallel arrays of the address table, shown as eleven addresses.
constexpr BlockField kAkaTable{QuickCfg::AkaZones.offset, EndOf(QuickCfg::AkaPoints) - QuickCfg::AkaZones.offset};
// kAkaTable runs from the start of the zones to the end of the points, which is right only if the
// four arrays touch in this order. With eleven two-byte words each, an array takes 22 bytes: zones
// at 100 put the nets at 122, the nodes at 144, the points at 166 and the end at 188, a block of
// 88 bytes. A gap or another order would shift the parts of the addresses, so it stops the build.
static_assert(QuickCfg::AkaNets.offset == EndOf(QuickCfg::AkaZones));
static_assert(QuickCfg::AkaNodes.offset == EndOf(QuickCfg::AkaNets));
static_assert(QuickCfg::AkaPoints.offset == EndOf(QuickCfg::AkaNodes));

// The AkaTable row stands for all four address arrays, which therefore have no rows of their own.
// Its descriptor is a plain block of bytes, so only the kAkaTable mark tells that addresses are
// inside. FlagPattern likewise relies on its mark, kFixedText, to be shown as text.
constexpr DumpField kQuickCfgFields[] = {
    {"Word0", QuickCfg::Word0},
    {"NodeNumber", QuickCfg::NodeNumber},
    {"Word3", QuickCfg::Word3},
    {"Word5", QuickCfg::Word5},
    {"Word7", QuickCfg::Word7},
    {"Word9", QuickCfg::Word9},
    {"Word11", QuickCfg::Word11},
    {"ModemInitString", QuickCfg::ModemInitString},
    {"ModemBusyString", QuickCfg::ModemBusyString},
    {"InitResponse", QuickCfg::InitResponse},
    {"BusyResponse", QuickCfg::BusyResponse},
    {"Connect300Response", QuickCfg::Connect300Response},
    {"Connect1200Response", QuickCfg::Connect1200Response},
    {"Connect2400Response", QuickCfg::Connect2400Response},
    {"Connect9600Response", QuickCfg::Connect9600Response},
    {"Connect19200Response", QuickCfg::Connect19200Response},
    {"Connect38400Response", QuickCfg::Connect38400Response},
    {"String483", QuickCfg::String483},
    {"MenuPath", QuickCfg::MenuPath},
    {"TextPath", QuickCfg::TextPath},
    {"KindThreePath", QuickCfg::KindThreePath},
    {"String755", QuickCfg::String755},
    {"MsgBasePath", QuickCfg::MsgBasePath},
    {"String889", QuickCfg::String889},
    {"NodePath", QuickCfg::NodePath},
    {"LoadingText", QuickCfg::LoadingText},
    {"MenuPromptText", QuickCfg::MenuPromptText},
    {"NoMailText", QuickCfg::NoMailText},
    {"String1236", QuickCfg::String1236},
    {"String1295", QuickCfg::String1295},
    {"Long1299", QuickCfg::Long1299},
    {"Long1303", QuickCfg::Long1303},
    {"Long1307", QuickCfg::Long1307},
    {"Long1311", QuickCfg::Long1311},
    {"Word1315", QuickCfg::Word1315},
    {"Word1317", QuickCfg::Word1317},
    {"Long1319", QuickCfg::Long1319},
    {"Long1323", QuickCfg::Long1323},
    {"Word1327", QuickCfg::Word1327},
    {"Word1329", QuickCfg::Word1329},
    {"Word1331", QuickCfg::Word1331},
    {"AkaTable", kAkaTable, Shown::kAkaTable},
    {"KindThreeBoard", QuickCfg::KindThreeBoard},
    {"UserZeroSecurity", QuickCfg::UserZeroSecurity},
    {"Access1429", QuickCfg::Access1429},
    {"Word1435", QuickCfg::Word1435},
    {"SysopSecurity", QuickCfg::SysopSecurity},
    {"SysopName", QuickCfg::SysopName},
    {"SystemName", QuickCfg::SystemName},
    {"Block1524", QuickCfg::Block1524},
    {"PlainDosSwitch", QuickCfg::PlainDosSwitch},
    {"Byte1532", QuickCfg::Byte1532},
    {"Byte1533", QuickCfg::Byte1533},
    {"Block1534", QuickCfg::Block1534},
    {"Word1549", QuickCfg::Word1549},
    {"Word1551", QuickCfg::Word1551},
    {"Word1553", QuickCfg::Word1553},
    {"Word1555", QuickCfg::Word1555},
    {"Word1557", QuickCfg::Word1557},
    {"Byte1559", QuickCfg::Byte1559},
    {"Byte1560", QuickCfg::Byte1560},
    {"Byte1561", QuickCfg::Byte1561},
    {"Byte1562", QuickCfg::Byte1562},
    {"Word1563", QuickCfg::Word1563},
    {"Byte1565", QuickCfg::Byte1565},
    {"DialInitString", QuickCfg::DialInitString},
    {"DialPrefix", QuickCfg::DialPrefix},
    {"String1618", QuickCfg::String1618},
    {"Byte1634", QuickCfg::Byte1634},
    {"Word1635", QuickCfg::Word1635},
    {"Word1637", QuickCfg::Word1637},
    {"FlagPattern", QuickCfg::FlagPattern, Shown::kFixedText},
    {"Word1671", QuickCfg::Word1671},
    {"Byte1673", QuickCfg::Byte1673},
    {"Byte1674", QuickCfg::Byte1674},
    {"Byte1675", QuickCfg::Byte1675},
};

// No row here has a mark, so the whole record is shown by the defaults of its descriptors.
// AkaIndex thus stays a bare number; nothing ties it to the AkaTable row of kQuickCfgFields.
constexpr DumpField kQbbsMsgAreaFields[] = {
    {"Name", QbbsMsgArea::Name},
    {"AreaType", QbbsMsgArea::AreaType},
    {"Kinds", QbbsMsgArea::Kinds},
    {"Byte43", QbbsMsgArea::Byte43},
    {"Mode", QbbsMsgArea::Mode},
    {"AkaIndex", QbbsMsgArea::AkaIndex},
    {"OriginLine", QbbsMsgArea::OriginLine},
    {"Byte105", QbbsMsgArea::Byte105},
    {"Limit1", QbbsMsgArea::Limit1},
    {"Limit2", QbbsMsgArea::Limit2},
    {"Limit3", QbbsMsgArea::Limit3},
    {"FirstSecurity", QbbsMsgArea::FirstSecurity},
    {"SecondSecurity", QbbsMsgArea::SecondSecurity},
    {"ThirdSecurity", QbbsMsgArea::ThirdSecurity},
    {"SysopSecurity", QbbsMsgArea::SysopSecurity},
    {"Block136", QbbsMsgArea::Block136},
};

// Labels need to be unique only within a table. FirstSecurity, SecondSecurity and ThirdSecurity
// also occur in kQbbsMsgAreaFields, but there they name fields of another record at places of
// their own.
constexpr DumpField kQbbsFileAreaFields[] = {
    {"Name", QbbsFileArea::Name},
    {"AreaPath", QbbsFileArea::AreaPath},
    {"ListPath", QbbsFileArea::ListPath},
    {"Byte201", QbbsFileArea::Byte201},
    {"Byte202", QbbsFileArea::Byte202},
    {"Byte203", QbbsFileArea::Byte203},
    {"FirstSecurity", QbbsFileArea::FirstSecurity},
    {"SecondSecurity", QbbsFileArea::SecondSecurity},
    {"ThirdSecurity", QbbsFileArea::ThirdSecurity},
    {"Block222", QbbsFileArea::Block222},
};

// The values go by position: type, description, record size, two flags and the field table. The
// flags stand side by side as bare true and false, so a swap is easy to miss. DIR is the one row
// with the second flag set. A new format needs its field table above and a row here, with the type
// in capitals, because LayoutForType raises the wanted text but not the type it compares with.
const RecordLayout kLayouts[] = {
    {"STATUS.DAT", "TAG system status", TagStatus::kSize, true, false, kTagStatusFields},
    {"USER.LST", "TAG users", TagUser::kSize, false, false, kTagUserFields},
    {"MODEM.DAT", "TAG modems", TagModem::kSize, false, false, kTagModemFields},
    {"MBOARDS.DAT", "TAG message boards", TagMsgBoard::kSize, false, false, kTagMsgBoardFields},
    {"FBOARDS.DAT", "TAG file boards", TagFileBoard::kSize, false, false, kTagFileBoardFields},
    {"DIR", "TAG file list", TagFileEntry::kSize, false, true, kTagFileEntryFields},
    {"SLK.DAT", "daily download limits by security level", SlkTable::kSize, true, false, kSlkTableFields},
    {"USERS.BBS", "QuickBBS users", QbbsUser::kSize, false, false, kQbbsUserFields},
    {"ALIAS.BBS", "QuickBBS aliases", AliasEntry::kSize, false, false, kAliasEntryFields},
    {"EXITINFO.BBS", "QuickBBS door exchange record", ExitInfo::kSize, true, false, kExitInfoFields},
    {"DOORBASE.DAT", "brontel's note of the counters given to the door", DoorBase::kSize, true, false,
     kDoorBaseFields},
    {"QUICKCFG.DAT", "QuickBBS node configuration", QuickCfg::kSize, true, false, kQuickCfgFields},
    {"MSGCFG.DAT", "QuickBBS message areas", QbbsMsgArea::kSize, false, false, kQbbsMsgAreaFields},
    {"FILECFG.DAT", "QuickBBS file areas", QbbsFileArea::kSize, false, false, kQbbsFileAreaFields},
};

// Raises the letters a to z alone and leaves other bytes as they are, so the result does not
// depend on the locale and a byte above 127 in a host file name passes through unchanged.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

// The span points into a constant with static storage, so a caller may keep it as long as the
// program runs.
std::span<const DumpField> QbbsUserDumpFields() { return kQbbsUserFields; }

// Gives the layouts in the order of the rows in kLayouts. Pointers from LayoutForType lead into
// the same array, so they too stay valid to the end of the program.
std::span<const RecordLayout> AllLayouts() { return kLayouts; }

// Compares the whole text without regard to case, so user.lst finds USER.LST but USER finds
// nothing. The result is null for an unknown type, and a caller must test for that; brontdump
// refuses its --as option that way.
const RecordLayout* LayoutForType(std::string_view type) {
  std::string wanted = Upper(type);
  // File lists may be asked for in three ways: *.dir is raised to *.DIR and then cut to DIR, the
  // only spelling kLayouts has.
  if (wanted == ".DIR" || wanted == "*.DIR") wanted = "DIR";
  for (const RecordLayout& layout : kLayouts)
    if (layout.type == wanted) return &layout;
  return nullptr;
}

// Expects a bare file name: with a folder in front, TAG/USER.LST would match no type. Lists are
// told by their extension, other files by their full name, and null means that the name does not
// give the type away.
const RecordLayout* LayoutForFileName(std::string_view file_name) {
  const std::string name = Upper(file_name);
  // More than four characters means that something stands before the extension: GAMES.DIR has nine
  // and is a list, while .DIR has four and goes on to the next test. That test is needed because
  // LayoutForType would accept both DIR and .DIR as a type.
  if (name.size() > 4 && name.ends_with(".DIR")) return LayoutForType("DIR");
  if (name.ends_with("DIR")) return nullptr;  // "DIR", ".DIR": a list needs a base name
  return LayoutForType(name);
}

// Works for whichever kind of descriptor the variant holds. The lambda is compiled for each kind,
// so a new one must have an offset member of the same type as the others, or the build fails.
size_t FieldOffset(const FieldDescriptor& field) {
  return std::visit([](const auto& f) { return f.offset; }, field);
}

// The end is the first byte behind the field, not its last one, as the checks on the address table
// show: AkaNets begins exactly at EndOf(AkaZones). Two fields therefore touch when the FieldEnd of
// one equals the FieldOffset of the next, and a record must have at least FieldEnd bytes to hold
// the field whole. A new kind of descriptor needs its own EndOf.
size_t FieldEnd(const FieldDescriptor& field) {
  return std::visit([](const auto& f) { return EndOf(f); }, field);
}

}  // namespace bront
