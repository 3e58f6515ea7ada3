// Hand-made TAG records for the end-to-end runs of brontcfg, placed by the
// byte offsets of the record tables (not by the code under test).
#ifndef BRONT_BUILDER_BRONTCFG_FIXTURE_H_
#define BRONT_BUILDER_BRONTCFG_FIXTURE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront::fixture {

// A record as bytes, with setters at raw offsets.
class Bytes {
 public:
  explicit Bytes(size_t size) : data_(size, '\0') {}
  Bytes& Byte(size_t at, uint8_t v) {
    data_.at(at) = static_cast<char>(v);
    return *this;
  }
  Bytes& Word(size_t at, uint16_t v) {
    Byte(at, static_cast<uint8_t>(v));
    return Byte(at + 1, static_cast<uint8_t>(v >> 8));
  }
  // A counted string: the length byte (the text's length unless given), then the text.
  Bytes& Str(size_t at, const std::string& text, int length_byte = -1) {
    Byte(at, static_cast<uint8_t>(length_byte >= 0 ? length_byte : static_cast<int>(text.size())));
    for (size_t i = 0; i < text.size(); ++i) Byte(at + 1 + i, static_cast<uint8_t>(text[i]));
    return *this;
  }
  const std::string& str() const { return data_; }

 private:
  std::string data_;
};

inline std::string Join(const std::vector<Bytes>& records) {
  std::string all;
  for (const Bytes& r : records) all += r.str();
  return all;
}

struct Address {
  int16_t zone, net, node, point;
};

// STATUS.DAT (6253 bytes).
inline Bytes Status() {
  Bytes s(6253);
  s.Str(0, "C:\\TAG\\");           // PathA
  s.Str(762, "C:\\TAG\\CDIR\\");   // PathC
  s.Str(814, "C:\\TAG\\DATA\\");   // PathD
  s.Str(858, "The Bront Test Board");
  s.Str(909, "Sam Sysop");
  s.Str(946, "C:\\TAG\\OUT\\");
  s.Str(1025, "C:\\TAG\\IN\\");
  s.Word(372, 1).Word(374, 100).Word(376, 1).Word(378, 0);  // main address 1:100/1.0
  s.Byte(356, '@');                                       // no automatic flag
  s.Byte(761, 1);                                         // modem record 1
  s.Byte(3628, 3).Byte(3636, 1);                          // node 3 of a multi-node board
  s.Byte(3660, 0x21).Byte(354, 0x44);
  return s;
}

inline Bytes User(const std::string& handle, const std::string& real_name, int16_t number, uint8_t level,
                  uint8_t flag_byte0 = 0) {
  Bytes u(585);
  u.Str(0, handle).Str(37, real_name).Str(136, "Springfield, XY").Str(202, "SECRET");
  u.Word(198, (94 << 9) | (3 << 5) | 7);  // 03-07-94
  u.Word(464, static_cast<uint16_t>(number)).Byte(497, level).Byte(504, 'M').Byte(509, flag_byte0);
  u.Word(472, 10).Word(468, 5);
  return u;
}

// A message board by its fields, set in a chain: MsgBoardFields("General").Kind(1).Hudson(1).
struct MsgBoardFields {
  explicit MsgBoardFields(std::string board_name) : name(std::move(board_name)) {}
  MsgBoardFields& Kind(uint8_t v) { kind = v; return *this; }
  MsgBoardFields& Format(uint8_t v) { format = v; return *this; }
  MsgBoardFields& Hudson(uint8_t v) { hudson_board = v; return *this; }
  MsgBoardFields& Path(std::string v) { path = std::move(v); return *this; }
  MsgBoardFields& Origin(std::string v) { origin = std::move(v); return *this; }
  MsgBoardFields& Net(Address v) { uses_address = 1; address = v; return *this; }
  MsgBoardFields& KindsCode(uint8_t v) { kinds_code = v; return *this; }
  MsgBoardFields& Mode(uint8_t v) { mode = v; return *this; }

  std::string name;
  uint8_t kind = 0;
  uint8_t format = 2;
  uint8_t hudson_board = 1;
  std::string path = "C:\\QBBS\\MSG\\";
  std::string origin;
  uint8_t uses_address = 0;
  Address address{0, 0, 0, 0};
  uint8_t kinds_code = 0;
  uint8_t mode = 0;
};

inline Bytes MsgBoard(const MsgBoardFields& fields) {
  Bytes b(505);
  b.Str(0, fields.name).Byte(65, fields.kind).Byte(66, fields.format).Byte(67, fields.hudson_board);
  b.Str(68, fields.path).Str(133, fields.origin);
  b.Byte(199, 'A').Byte(200, 'B').Byte(201, 10).Byte(202, 20).Word(205, 100).Word(207, 200);
  b.Byte(228, fields.mode).Byte(284, fields.uses_address).Byte(488, fields.kinds_code);
  b.Word(464, static_cast<uint16_t>(fields.address.zone)).Word(466, static_cast<uint16_t>(fields.address.net));
  b.Word(468, static_cast<uint16_t>(fields.address.node)).Word(470, static_cast<uint16_t>(fields.address.point));
  return b;
}

inline Bytes FileBoard(const std::string& name, const std::string& list_name, const std::string& area_path,
                       uint8_t level = 10, char letter = 'A') {
  Bytes b(132);
  b.Str(0, name).Str(40, list_name).Str(49, area_path).Byte(127, 0).Byte(128, level).Byte(130, letter).Byte(131, 1);
  return b;
}

inline Bytes FileEntry(const std::string& name_field, const std::string& description, int length_byte = -1) {
  Bytes e(147);
  e.Str(0, name_field, length_byte).Str(13, description);
  return e;
}

inline Bytes Modem(const std::string& init, const std::string& busy, uint8_t setting, uint16_t value) {
  Bytes m(4372);
  m.Byte(66, setting).Str(3466, init).Str(3596, busy).Word(4116, value);
  return m;
}

// The little-endian word at `at` of a file's bytes.
inline uint16_t WordAt(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) | (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
}
// The counted string at `at`.
inline std::string TextAt(const std::string& bytes, size_t at) {
  return bytes.substr(at + 1, static_cast<uint8_t>(bytes.at(at)));
}

// A board with STATUS.DAT in C:\TAG, the other TAG files in C:\TAG\DATA (PathD),
// the Hudson base in C:\QBBS\MSG and the door's directory C:\QBBS (the current
// directory of the runs).
inline void WriteBasicBoard(const test::TestBoard& board) {
  board.Write("TAG\\STATUS.DAT", Status().str());
  board.Write("TAG\\DATA\\USER.LST", Join({User("", "", 0, 0, 0x02), User("Sam", "Sam Sysop", 1, 255, 0x80),
                                          User("Zed", "Zed Zulu", 2, 20)}));
  board.Write("TAG\\DATA\\MODEM.DAT", Join({Modem("ATZ0", "ATH0", 1, 2), Modem("ATZ1", "ATH1M0", 7, 0x1234)}));
  board.Write("TAG\\DATA\\MBOARDS.DAT", Join({MsgBoard(MsgBoardFields("General"))}));
  board.Write("QBBS\\MSG\\MSGINFO.BBS", std::string(406, '\0'));
  board.MakeDir("QBBS");
}

inline test::RunResult RunBuilder(const test::TestBoard& board, std::vector<std::string> args,
                                  const std::string& input = "", std::vector<std::string> extra_env = {},
                                  const std::string& cwd = "QBBS") {
  test::RunOptions options;
  options.args = std::move(args);
  options.input = input;
  options.cwd = board.Host(cwd);
  options.environment = board.Environment();
  for (std::string& e : extra_env) options.environment.push_back(std::move(e));
  options.timeout_seconds = 60;
  return test::RunProgram("brontcfg", options);
}

}  // namespace bront::fixture

#endif  // BRONT_BUILDER_BRONTCFG_FIXTURE_H_
