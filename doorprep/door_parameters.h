// The eleven positional parameters the board starts brontel with.
#ifndef BRONT_DOORPREP_DOOR_PARAMETERS_H_
#define BRONT_DOORPREP_DOOR_PARAMETERS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bront {

inline constexpr int kDoorParameterCount = 11;

struct DoorParameters {
  std::string baud_text;          // 1: shown on drop-file line 5, exactly as passed
  std::string minutes_text;       // 2: drop-file line 12; its number is the time limit
  std::string record_text;        // 3 exactly as passed
  int16_t record_number = 0;      // 3: the caller's USER.LST record
  bool record_valid = false;      // 3 is a number from 1 to 32767 (record 0 is the template)
  std::string word4;              // 4, 5: upper-cased, not used further
  std::string word5;
  std::string graphics_text;      // 6: drop-file line 10
  bool graphics = true;           // 6 is anything but "0"
  std::string com_port_text;      // 7: follows "COM" on drop-file line 4
  int16_t com_port = 0;           // 7 as a number, 0 = local call
  std::string connect_rate_text;  // 8 exactly as passed
  int32_t connect_rate = 0;       // 8 after the speed table
  std::string quick_bbs_dir;      // 9: DOS form, upper case, ends in "\"
  std::string tag_dir;            // 10: likewise
  bool no_output = false;         // 11 contains NOOUT: no caller summary
};

// The board's short forms of a speed (24 -> 2400 ...); any other number unchanged.
int32_t ExpandConnectRate(int32_t given);

// Reads the parameters; a missing one reads as empty text. False when
// parameter 8 is not a number (nothing else can fail); `params` is filled
// either way, as far as it goes.
bool ReadDoorParameters(const std::vector<std::string>& args, DoorParameters* params);

// Parameter 2 as the EXITINFO.BBS time limit: its number taken modulo 65536
// as a signed 16-bit value, made positive; anything below 1 becomes 2. A
// value that does not fit 32 bits is no number (as for parameter 8).
uint16_t TimeLimitMinutes(const std::string& minutes_text);

}  // namespace bront

#endif  // BRONT_DOORPREP_DOOR_PARAMETERS_H_
