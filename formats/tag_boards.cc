/*
 * Gathers a message board's four separate signed address words into one address value, leaving the
 * record unchanged.
 */
#include "formats/tag_boards.h"

namespace bront {

NetAddress BoardAddress(const TagMsgBoard& board) {
  NetAddress address;
  address.zone = board.Get(TagMsgBoard::Zone);
  address.net = board.Get(TagMsgBoard::Net);
  address.node = board.Get(TagMsgBoard::Node);
  address.point = board.Get(TagMsgBoard::Point);
  return address;
}

}  // namespace bront
