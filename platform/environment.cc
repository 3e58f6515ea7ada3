#include "platform/environment.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace bront {

namespace {

enum class Answer { kDesqview, kWindows, kOs2, kShare };

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// BRONT_ENV, when set, lists exactly what is present; unset, the host's own
// answers hold: no multitasker, SHARE present. Read at every call, like the
// DOS checks, which the programs repeat wherever they need the answer.
bool Present(Answer answer) {
  const char* list = getenv("BRONT_ENV");
  if (list == nullptr) return answer == Answer::kShare;
  static constexpr std::string_view kNames[] = {"desqview", "windows", "os2", "share"};
  std::string_view wanted = kNames[static_cast<int>(answer)];
  std::string_view rest(list);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::string name;
    for (char c : item) {
      if (c != ' ' && c != '\t') name += c;
    }
    if (SameIgnoringCase(name, wanted)) return true;
  }
  return false;
}

}  // namespace

bool IsDesqviewPresent() { return Present(Answer::kDesqview); }
bool IsWindowsEnhanced() { return Present(Answer::kWindows); }
bool IsOs2Present() { return Present(Answer::kOs2); }
bool IsSharePresent() { return Present(Answer::kShare); }

// The host has no multitasker to hold off; the calls mark where one would.
void DvBeginCritical() {}
void DvEndCritical() {}
void WinBeginCritical() {}
void WinEndCritical() {}

}  // namespace bront
