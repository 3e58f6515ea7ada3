// QUICKCFG.DAT for the node STATUS.DAT names, and the address table that the
// message areas take their address numbers from.
#ifndef BRONT_BUILDER_NODE_CONFIG_H_
#define BRONT_BUILDER_NODE_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/encodings.h"
#include "formats/quick_cfg.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

struct BuildRun;

// A message path compared with HudsonDir: blanks and NULs removed, upper case.
// A missing final backslash still makes a difference.
std::string HudsonPathKey(std::string_view path);
bool SameHudsonPath(std::string_view board_path, std::string_view hudson_dir);

// What the pass over MBOARDS.DAT collects for the node configuration.
struct AddressCollection {
  std::array<NetAddress, kAkaCount> table{};  // 1..count-1 filled from boards
  int count = 1;                              // address 0 is the main address
  std::string kind_three_path;
  uint16_t kind_three_board = 0;
};

// Takes one board into the collection: only boards of the Hudson base count;
// a kind-3 board sets the kind-3 path (and board, when it is in Hudson
// format); a board with an address of its own that is neither the main
// address nor already collected adds it, while there is room for ten.
void CollectBoard(AddressCollection& collection, const TagMsgBoard& board, std::string_view hudson_dir,
                  const NetAddress& main_address);
// After the pass: address 0 is the main address, and so is every entry whose
// zone, node and point are all 0; no kind-3 board means board 1.
void FinishAddressTable(AddressCollection& collection, const NetAddress& main_address);

// The node number QUICKCFG.DAT gets: NodeNumber when MultiNode is set, else 1.
uint8_t NodeNumberOf(const TagStatus& status);

// Everything the node configuration is made from.
struct NodeSources {
  const TagStatus* status = nullptr;
  const TagModem* modem = nullptr;
  const TagUser* user_zero = nullptr;  // USER.LST record 0, the security template
  const TagUser* sysop = nullptr;      // USER.LST record 1
  const AddressCollection* addresses = nullptr;
  std::string node_dir;    // ends in "\"
  std::string hudson_dir;  // ends in "\"
  bool plain_dos = true;   // no SHARE and no multitasker
};

// The whole record, from 2084 zero bytes.
QuickCfg BuildQuickCfg(const NodeSources& sources);

// The build: collects the addresses from MBOARDS.DAT, fills and writes
// QUICKCFG.DAT in the current directory, and leaves the address table in the run.
void BuildNodeConfig(BuildRun& run);

}  // namespace bront

#endif  // BRONT_BUILDER_NODE_CONFIG_H_
