// The texts the DOS side and brontgate exchange in the gate folder.
//
// A request, NODEn.REQ (n the node, 1 to 9999), is lines ending in CR LF (a
// bare LF is taken too), at most kMaxRequestBytes in all:
//   BRONTEL            the program: BRONTEL or BRONTUPD, in any case
//   ID=0012A4F0        the asker's mark, echoed in the reply (1 to 16 letters or digits)
//   WAIT=60            seconds the asker waits for the reply (1 to 3600)
//   DIR=C:\QBBS\       the asker's current drive and folder
//   TAIL= 2400 60 ...  the command tail exactly as the batch file passed it
// The fields may come in any order after the first line; each is required
// once. The reply, NODEn.REP, is two lines:
//   ID=0012A4F0
//   CODE=0             the program's exit code, or one of the gate's codes below
#ifndef BRONT_GATE_REQUEST_H_
#define BRONT_GATE_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bront {

// The gate's own answers, beside the programs' exit codes (which end at 211).
namespace gate_code {
inline constexpr int kMalformed = 250;      // the request is not one the gate takes
inline constexpr int kOutsideBoard = 251;   // its folder is on no drive, missing, or a link out of the board
inline constexpr int kNotStarted = 252;     // the program could not be started, or ended by a signal
inline constexpr int kTimeLimit = 253;      // the program ran past the gate's time limit and was stopped
}  // namespace gate_code

inline constexpr size_t kMaxRequestBytes = 1024;
inline constexpr int kMaxNode = 9999;

enum class GateProgram { kBrontel, kBrontupd };

// The program's file name on the host ("brontel").
const char* ProgramFileName(GateProgram program);

struct GateRequest {
  GateProgram program = GateProgram::kBrontel;
  std::string id;
  int wait_seconds = 0;
  std::string dos_folder;
  std::vector<std::string> args;  // the command tail taken apart
};

struct ParsedRequest {
  std::optional<GateRequest> request;  // nothing when malformed
  std::string id;                      // the mark, when one could be read (for the reply)
  std::string error;                   // why it is malformed
};

ParsedRequest ParseRequest(std::string_view text);

// The reply text for `id` and `code`.
std::string ReplyText(std::string_view id, int code);

// A DOS command tail taken apart as a DOS program's parameters are: words
// separated by blanks, tabs and other control bytes.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// The node of a request file name ("NODE12.REQ" in any case), or nothing for
// any other name.
std::optional<int> RequestNode(std::string_view file_name);
std::string RequestFileName(int node);
std::string ReplyFileName(int node);

}  // namespace bront

#endif  // BRONT_GATE_REQUEST_H_
