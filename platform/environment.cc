#include "platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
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

constexpr std::string_view kNames[] = {"desqview", "windows", "os2", "share"};

// Calls `each` with every word of a BRONT_ENV list, blanks removed.
template <typename Each>
void ForEachWord(std::string_view rest, Each each) {
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::string name;
    for (char c : item) {
      if (c != ' ' && c != '\t') name += c;
    }
    each(name);
  }
}

// BRONT_ENV, when set, lists exactly what is present; unset, the host's own
// answers hold: no multitasker, SHARE present. Read at every call, like the
// DOS checks, which the programs repeat wherever they need the answer.
bool Present(Answer answer) {
  const char* list = getenv("BRONT_ENV");
  if (list == nullptr) return answer == Answer::kShare;
  for (const std::string& word : UnknownEnvironmentWords(list)) {
    WarnOnce("BRONT_ENV " + word, "BRONT_ENV: \"" + word +
                                      "\" means nothing and is left out (the words are desqview, windows, os2 "
                                      "and share, comma-separated)");
  }
  std::string_view wanted = kNames[static_cast<int>(answer)];
  bool present = false;
  ForEachWord(list, [&](const std::string& name) { present = present || SameIgnoringCase(name, wanted); });
  return present;
}

}  // namespace

bool IsDesqviewPresent() { return Present(Answer::kDesqview); }
bool IsWindowsEnhanced() { return Present(Answer::kWindows); }
bool IsOs2Present() { return Present(Answer::kOs2); }
bool IsSharePresent() { return Present(Answer::kShare); }

std::vector<std::string> UnknownEnvironmentWords(std::string_view list) {
  std::vector<std::string> unknown;
  ForEachWord(list, [&](const std::string& name) {
    if (name.empty()) return;
    for (std::string_view known : kNames) {
      if (SameIgnoringCase(name, known)) return;
    }
    unknown.push_back(name);
  });
  return unknown;
}

void WarnOnce(std::string_view key, std::string_view line) {
  static std::mutex guard;
  static std::set<std::string, std::less<>> given;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (!given.emplace(key).second) return;
  }
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
}

// The host has no multitasker to hold off; the calls mark where one would.
void DvBeginCritical() {}
void DvEndCritical() {}
void WinBeginCritical() {}
void WinEndCritical() {}

}  // namespace bront
