/*
 * Reads and writes one address of the eleven-entry table, whose zone, net, node and point lie in
 * four separate arrays under the same index.
 */
#include "formats/quick_cfg.h"

namespace bront {

namespace {

int16_t GetEntry(const QuickCfg& cfg, BlockField array, int k) {
  // Entry k starts 2 * k bytes in: node 3 is at 1377 + 6 = 1383. The cast restores the sign, so
  // 0xFFFF reads as -1.
  return static_cast<int16_t>(GetU16(cfg.Data(array) + 2 * k));
}

void PutEntry(QuickCfg& cfg, BlockField array, int k, int16_t value) {
  PutU16(cfg.Data(array) + 2 * k, static_cast<uint16_t>(value));
}

}  // namespace

NetAddress Aka(const QuickCfg& cfg, int k) {
  NetAddress address;
  // GetEntry checks no range; zone 11 would be read from the first net.
  if (k < 0 || k >= kAkaCount) return address;
  address.zone = GetEntry(cfg, QuickCfg::AkaZones, k);
  address.net = GetEntry(cfg, QuickCfg::AkaNets, k);
  address.node = GetEntry(cfg, QuickCfg::AkaNodes, k);
  address.point = GetEntry(cfg, QuickCfg::AkaPoints, k);
  return address;
}

void SetAka(QuickCfg& cfg, int k, const NetAddress& address) {
  if (k < 0 || k >= kAkaCount) return;
  PutEntry(cfg, QuickCfg::AkaZones, k, address.zone);
  PutEntry(cfg, QuickCfg::AkaNets, k, address.net);
  PutEntry(cfg, QuickCfg::AkaNodes, k, address.node);
  PutEntry(cfg, QuickCfg::AkaPoints, k, address.point);
}

}  // namespace bront
