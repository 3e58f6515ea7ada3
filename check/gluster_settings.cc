/*
 * Goes through a glusterfs argument list once for each setting and names the ones that are absent
 * or carry another value. MissingGlusterCacheSettings fetches a value with OptionValue and judges
 * it with IsOff or IsZero, so an absent option and a wrong value are reported alike.
 */
#include "check/gluster_settings.h"

#include <optional>
#include <string_view>

namespace bront::check {
namespace {

// The value given to `option` ("--entry-timeout"), the last one counting.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::string_view option) {
  std::optional<std::string> value;
  // Starts past args[0], the program's name.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The next argument is the value whatever it looks like; an option in last place has none and
    // leaves the earlier value standing.
    if (arg == option && i + 1 < args.size()) {
      value = args[i + 1];
    } else if (arg.size() > option.size() && arg.substr(0, option.size()) == option && arg[option.size()] == '=') {
      value = std::string(arg.substr(option.size() + 1));
    }
  }
  return value;
}

// "0", "00" and "0.0" pass; "." holds no digit and "0s" holds a foreign character.
bool IsZero(const std::string& text) {
  if (text.empty()) return false;
  bool digit_seen = false;
  for (char c : text) {
    if (c == '0') digit_seen = true;
    else if (c != '.') return false;
  }
  return digit_seen;
}

bool IsOff(const std::string& text) { return text == "off" || text == "no" || text == "false" || text == "0"; }

}  // namespace

const char kGlusterMountSettings[] = "--fopen-keep-cache=off --attribute-timeout=0 --entry-timeout=0";

std::vector<std::string> MissingGlusterCacheSettings(const std::vector<std::string>& args) {
  std::vector<std::string> missing;
  const std::optional<std::string> keep_cache = OptionValue(args, "--fopen-keep-cache");
  if (!keep_cache || !IsOff(*keep_cache)) missing.push_back("--fopen-keep-cache=off");
  for (const char* option : {"--attribute-timeout", "--entry-timeout"}) {
    const std::optional<std::string> value = OptionValue(args, option);
    if (!value || !IsZero(*value)) missing.push_back(std::string(option) + "=0");
  }
  return missing;
}

}  // namespace bront::check
