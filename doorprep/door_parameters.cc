#include "doorprep/door_parameters.h"

#include <cstdlib>
#include <limits>

#include "platform/dos_path.h"
#include "services/text.h"

namespace bront {
namespace {

std::string Parameter(const std::vector<std::string>& args, int position) {
  const size_t index = static_cast<size_t>(position - 1);
  return index < args.size() ? args[index] : std::string();
}

// A number that does not fit a 16-bit parameter is not taken modulo 65536:
// 65537 must not become record or port 1.
bool ReadInt16(const std::string& text, int16_t* value) {
  long long number = 0;
  if (!ParseDecimal(text, &number)) return false;
  if (number < std::numeric_limits<int16_t>::min() || number > std::numeric_limits<int16_t>::max())
    return false;
  *value = static_cast<int16_t>(number);
  return true;
}

// Speed and minutes: a value that does not fit 32 bits is not a number.
bool ReadInt32(const std::string& text, int32_t* value) {
  long long number = 0;
  if (!ParseDecimal(text, &number)) return false;
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// Parameters 9 and 10: a host path becomes its DOS form; upper case; ends in "\".
std::string DirectoryParameter(const std::string& text) {
  return WithBackslash(UpperCaseText(DosFormOfArgument(text)));
}

}  // namespace

int32_t ExpandConnectRate(int32_t given) {
  switch (given) {
    case 12:
    case 120:
      return 1200;
    case 24:
    case 240:
      return 2400;
    case 48:
    case 480:
      return 4800;
    case 96:
    case 960:
      return 9600;
    case 14:
    case 144:
      return 14400;
    default:
      return given;
  }
}

bool ReadDoorParameters(const std::vector<std::string>& args, DoorParameters* params) {
  DoorParameters& p = *params;
  // Record 0 is the template of new users, never a caller; text, an empty
  // parameter and a number too large for a record number name no record.
  p.record_text = Parameter(args, 3);
  p.record_number = 0;
  p.record_valid = ReadInt16(p.record_text, &p.record_number) && p.record_number >= 1;
  if (!p.record_valid) p.record_number = -1;
  p.baud_text = Parameter(args, 1);
  p.com_port_text = Parameter(args, 7);
  if (!ReadInt16(p.com_port_text, &p.com_port)) p.com_port = 0;
  p.no_output = UpperCaseText(Parameter(args, 11)).find("NOOUT") != std::string::npos;
  p.word4 = UpperCaseText(Parameter(args, 4));
  p.word5 = UpperCaseText(Parameter(args, 5));
  p.minutes_text = Parameter(args, 2);

  p.connect_rate_text = Parameter(args, 8);
  int32_t rate = 0;
  const bool rate_ok = ReadInt32(p.connect_rate_text, &rate);
  p.connect_rate = rate_ok ? ExpandConnectRate(rate) : 0;

  p.quick_bbs_dir = DirectoryParameter(Parameter(args, 9));
  p.tag_dir = DirectoryParameter(Parameter(args, 10));
  p.graphics_text = Parameter(args, 6);
  p.graphics = p.graphics_text != "0";
  return rate_ok;
}

uint16_t TimeLimitMinutes(const std::string& minutes_text) {
  int32_t minutes = 0;
  if (!ReadInt32(minutes_text, &minutes)) minutes = 0;
  const auto low_word = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(minutes) & 0xFFFFu));
  const int positive = std::abs(static_cast<int>(low_word));
  return positive >= 1 ? static_cast<uint16_t>(positive) : uint16_t{2};
}

}  // namespace bront
