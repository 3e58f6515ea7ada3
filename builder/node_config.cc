/*
 * Builds QUICKCFG.DAT for one node and the address table that the message areas are numbered from.
 * BuildNodeConfig passes every readable board to CollectBoard, then lets FinishAddressTable fill
 * the gaps, and only after that copies the table into the run and hands it to BuildQuickCfg.
 * BuildQuickCfg touches no files: it turns the records gathered in NodeSources into one
 * configuration record. The finished record is then written as a replacement file, and the first
 * error on that path is reported through the run.
 */
#include "builder/node_config.h"

#include "builder/build_run.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"
#include "users/convert.h"

namespace bront {
namespace {

// Entry 0 is kept for the main address, so collected addresses use indexes 1 to 10.
constexpr int kExtraAddressLimit = 10;

// Starts at 1 because entry 0 is not filled until FinishAddressTable; the caller compares with the
// main address itself. count is the index of the next free entry, so the search stops before it.
bool IsCollected(const AddressCollection& collection, const NetAddress& address) {
  for (int k = 1; k < collection.count; ++k) {
    if (collection.table[k] == address) return true;
  }
  return false;
}

void SetBytes(QuickCfg& cfg, BlockField block, uint8_t value) {
  uint8_t* p = cfg.Data(block);
  for (size_t i = 0; i < block.size; ++i) p[i] = value;
}

}  // namespace

// Blanks inside the path go too, so " C: \QB BS\MSG\" gives "C:\QBBS\MSG\". The key serves for
// comparing; paths that are stored keep their original text.
std::string HudsonPathKey(std::string_view path) { return UpperCaseText(StripBlanks(path)); }

bool SameHudsonPath(std::string_view board_path, std::string_view hudson_dir) {
  return HudsonPathKey(board_path) == HudsonPathKey(hudson_dir);
}

// Depends on the order of calls: the first ten different addresses are kept, while a later kind-3
// board overwrites an earlier one.
void CollectBoard(AddressCollection& collection, const TagMsgBoard& board, std::string_view hudson_dir,
                  const NetAddress& main_address) {
  if (!SameHudsonPath(board.Get(TagMsgBoard::MsgPath), hudson_dir)) return;
  if (board.Get(TagMsgBoard::BoardKind) == 3) {
    collection.kind_three_path = board.Get(TagMsgBoard::MsgPath);
    // HudsonBoard is taken from a board in Hudson format alone. A kind-3 board in another format
    // still sets the path and leaves the number as it was.
    if (board.Get(TagMsgBoard::BaseFormat) == kHudsonBaseFormat) {
      collection.kind_three_board = board.Get(TagMsgBoard::HudsonBoard);
    }
  }
  const NetAddress address = BoardAddress(board);
  // With ten addresses collected count is 11, so this test fails and the write below cannot pass
  // entry 10. Further addresses are dropped without a message.
  if (board.Get(TagMsgBoard::UsesAddress) != 0 && collection.count <= kExtraAddressLimit &&
      !(address == main_address) && !IsCollected(collection, address)) {
    collection.table[collection.count] = address;
    ++collection.count;
  }
}

// Must run after the last CollectBoard, since it overwrites entries without changing count. With
// main address 1:100/1, a collected 0:5/0 is replaced by it, while an entry with point 1 and the
// rest 0 stays.
void FinishAddressTable(AddressCollection& collection, const NetAddress& main_address) {
  collection.table[0] = main_address;
  for (int k = 1; k < kAkaCount; ++k) {
    const NetAddress& a = collection.table[k];
    // The net is not looked at: an entry is unused when zone, node and point are 0.
    if (a.zone == 0 && a.node == 0 && a.point == 0) collection.table[k] = main_address;
  }
  // 0 means that no kind-3 board gave a number.
  if (collection.kind_three_board == 0) collection.kind_three_board = 1;
}

// Any MultiNode value other than 0 counts as set: 255 with node number 3 gives 3, and 0 with node
// number 7 gives 1.
uint8_t NodeNumberOf(const TagStatus& status) {
  return status.Get(TagStatus::MultiNode) != 0 ? status.Get(TagStatus::NodeNumber) : 1;
}

// All five pointers in sources must be set, as they are used without a test. The address table
// must already be finished, because its entries are copied as they stand.
QuickCfg BuildQuickCfg(const NodeSources& sources) {
  const TagStatus& status = *sources.status;
  const TagModem& modem = *sources.modem;
  const std::string system_name = status.Get(TagStatus::SystemName);
  const std::string init_string = modem.Get(TagModem::InitString);

  QuickCfg cfg;
  cfg.Set(QuickCfg::Word0, 3);
  cfg.Set(QuickCfg::NodeNumber, NodeNumberOf(status));
  cfg.Set(QuickCfg::Word3, status.Get(TagStatus::Byte3660));
  cfg.Set(QuickCfg::Word5, modem.Get(TagModem::ModemValue));
  cfg.Set(QuickCfg::Word7, modem.Get(TagModem::ModemSetting));
  cfg.Set(QuickCfg::Word9, 30);
  cfg.Set(QuickCfg::Word11, 0);
  // String fields keep at most their capacity, which cuts each text where the record needs it.
  cfg.Set(QuickCfg::ModemInitString, init_string);
  cfg.Set(QuickCfg::ModemBusyString, modem.Get(TagModem::BusyString));
  cfg.Set(QuickCfg::InitResponse, "OK");
  cfg.Set(QuickCfg::BusyResponse, "BUSY");
  cfg.Set(QuickCfg::Connect300Response, "CONNECT 300");
  cfg.Set(QuickCfg::Connect1200Response, "CONNECT 1200");
  cfg.Set(QuickCfg::Connect2400Response, "CONNECT 2400");
  cfg.Set(QuickCfg::Connect9600Response, "CONNECT 9600");
  cfg.Set(QuickCfg::Connect19200Response, "CONNECT 19200");
  cfg.Set(QuickCfg::Connect38400Response, "CONNECT 38400");
  cfg.Set(QuickCfg::String483, " ");
  // The names are appended directly, so node_dir has to end in a backslash: "C:\QBBS\" gives
  // "C:\QBBS\MENUS\".
  cfg.Set(QuickCfg::MenuPath, sources.node_dir + "MENUS\\");
  cfg.Set(QuickCfg::TextPath, sources.node_dir + "TXTFILES\\");
  cfg.Set(QuickCfg::KindThreePath, sources.addresses->kind_three_path);
  cfg.Set(QuickCfg::String755, status.Get(TagStatus::String1025));
  cfg.Set(QuickCfg::MsgBasePath, sources.hudson_dir);
  cfg.Set(QuickCfg::String889, status.Get(TagStatus::String946));
  cfg.Set(QuickCfg::NodePath, sources.node_dir);
  // The fixed parts are 8 and 13 characters long. A system name of 50 makes 71, and the field of
  // 70 loses the exclamation mark.
  cfg.Set(QuickCfg::LoadingText, "Loading " + system_name + " Please Wait!");
  cfg.Set(QuickCfg::MenuPromptText, "What Ya Wanna Do?");
  cfg.Set(QuickCfg::NoMailText, "Sorry No Mail Waiting.. Expecting Some?");
  cfg.Set(QuickCfg::String1236, system_name.substr(0, 50));
  cfg.Set(QuickCfg::String1295, "\x01>>");
  cfg.Set(QuickCfg::Word1315, 3);
  cfg.Set(QuickCfg::Word1317, 1);
  cfg.Set(QuickCfg::Word1327, 300);
  cfg.Set(QuickCfg::Word1329, 300);
  cfg.Set(QuickCfg::Word1331, 300);
  for (int k = 0; k < kAkaCount; ++k) SetAka(cfg, k, sources.addresses->table[k]);
  cfg.Set(QuickCfg::KindThreeBoard, sources.addresses->kind_three_board);

  // Record 0's own level is not used: the template always has level 100.
  cfg.Set(QuickCfg::UserZeroSecurity, AccessFromFlags(100, sources.user_zero->Get(TagUser::AccessFlags)));
  cfg.Set(QuickCfg::Access1429, QbbsAccess{});
  cfg.Set(QuickCfg::Word1435, 500);
  // Unlike the template above, the sysop keeps the level from the user record.
  cfg.Set(QuickCfg::SysopSecurity,
          AccessFromFlags(sources.sysop->Get(TagUser::SecLevel), sources.sysop->Get(TagUser::AccessFlags)));
  cfg.Set(QuickCfg::SysopName, sources.sysop->Get(TagUser::RealName));
  cfg.Set(QuickCfg::SystemName, system_name);

  const uint8_t bytes_1524[] = {1, 1, 1, 1, 0, 1, 0};
  for (size_t i = 0; i < sizeof bytes_1524; ++i) cfg.Data(QuickCfg::Block1524)[i] = bytes_1524[i];
  cfg.Set(QuickCfg::PlainDosSwitch, sources.plain_dos ? 1 : 0);
  cfg.Set(QuickCfg::Byte1532, 0);
  cfg.Set(QuickCfg::Byte1533, 0);
  SetBytes(cfg, QuickCfg::Block1534, 1);
  cfg.Set(QuickCfg::Word1549, 3);
  cfg.Set(QuickCfg::Word1551, 20);
  cfg.Set(QuickCfg::Word1553, 14);
  cfg.Set(QuickCfg::Word1555, 0);
  cfg.Set(QuickCfg::Word1557, 3);
  cfg.Set(QuickCfg::Byte1559, 31);
  cfg.Set(QuickCfg::Byte1560, status.Get(TagStatus::Byte354));
  cfg.Set(QuickCfg::Byte1561, status.Get(TagStatus::Byte354));
  cfg.Set(QuickCfg::Byte1562, 31);
  cfg.Set(QuickCfg::Word1563, 1);
  cfg.Set(QuickCfg::Byte1565, 30);
  cfg.Set(QuickCfg::DialInitString, init_string);
  cfg.Set(QuickCfg::DialPrefix, "ATD");
  cfg.Set(QuickCfg::Byte1634, 1);
  cfg.Set(QuickCfg::Word1635, 0);
  cfg.Set(QuickCfg::Word1637, 100);
  // The fill comes first, because it would overwrite the 'X' in the first position.
  SetBytes(cfg, QuickCfg::FlagPattern, '-');
  cfg.Data(QuickCfg::FlagPattern)[0] = 'X';
  cfg.Set(QuickCfg::Word1671, 10);
  cfg.Set(QuickCfg::Byte1673, 0);
  cfg.Set(QuickCfg::Byte1674, 1);
  cfg.Set(QuickCfg::Byte1675, 0);
  return cfg;
}

void BuildNodeConfig(BuildRun& run) {
  const uint8_t node_number = NodeNumberOf(run.status);
  run.Show(Colour('3') + "Building QUICKCFG.DAT For Node" + Decimal(node_number) + ".......\r\n");

  const NetAddress main_address = run.status.Get(TagStatus::MainAddress);
  AddressCollection addresses;
  const int64_t boards = run.mboards_file.RecordCount();
  for (int64_t i = 0; i < boards; ++i) {
    TagMsgBoard board;
    // A board that cannot be read adds nothing here; the message area build
    // reads it again and reports it.
    if (OperationError(ReadRecordAt(run.mboards_file, i, board), dos_error::kReadError) != 0) continue;
    // Boards go in by file order, which decides which addresses get the ten places.
    CollectBoard(addresses, board, run.hudson_dir, main_address);
  }
  TakeIoError();

  run.ReadSysop();
  FinishAddressTable(addresses, main_address);
  // Copied after the finish, so the message area build searches the same table that QUICKCFG.DAT
  // holds.
  run.aka_table = addresses.table;

  // A modem record beyond the end of MODEM.DAT reads as all zeros.
  TagModem modem;
  ReadRecordAt(run.modem_file, run.status.Get(TagStatus::ModemIndex), modem);
  TagUser user_zero;
  ReadRecordAt(run.user_list, 0, user_zero);
  run.ReadSysop();
  TakeIoError();

  NodeSources sources;
  sources.status = &run.status;
  sources.modem = &modem;
  sources.user_zero = &user_zero;
  sources.sysop = &run.sysop;
  sources.addresses = &addresses;
  sources.node_dir = run.node_dir;
  sources.hudson_dir = run.hudson_dir;
  // One sign of SHARE or of a multitasker is enough to turn this off.
  sources.plain_dos = !(run.share_present || IsDesqviewPresent() || IsWindowsEnhanced() || IsOs2Present());
  const QuickCfg cfg = BuildQuickCfg(sources);

  const std::string path = "QUICKCFG.DAT";
  FileReplacement file(QuickCfg::kSize, Durability::kSynced, &run.replacements);
  // Each step runs only if the one before it returned 0, so a record that failed to write is never
  // committed, and the error reported is the first one.
  int error = BeginReplacement(file, path);
  if (error == 0) error = OperationError(file.file().Write(cfg.bytes.data()), dos_error::kWriteError);
  if (error == 0) error = CommitReplacement(file);
  if (error != 0) run.FailOnFile("Writing", path, error);
}

}  // namespace bront
