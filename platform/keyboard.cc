#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"

namespace bront {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kEnter = 13;
// How long the rest of a key's sequence may take to arrive after its ESC.
constexpr int kSequenceWaitMilliseconds = 30;

// PC scan codes of the extended keys.
int ScanCodeForFinal(char final_character) {
  switch (final_character) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    default: return -1;
  }
}

int ScanCodeForTilde(std::string_view number) {
  static constexpr struct {
    std::string_view number;
    int scan;
  } kKeys[] = {{"1", 71},  {"7", 71},  {"4", 79},  {"8", 79},  {"2", 82},  {"3", 83},  {"5", 73},
               {"6", 81},  {"11", 59}, {"12", 60}, {"13", 61}, {"14", 62}, {"15", 63}, {"17", 64},
               {"18", 65}, {"19", 66}, {"20", 67}, {"21", 68}};
  for (const auto& key : kKeys) {
    if (key.number == number) return key.scan;
  }
  return -1;
}

void PushExtended(int scan, std::vector<uint8_t>& keys) {
  if (scan < 0) return;  // a key the PC has no code for is dropped
  keys.push_back(0);
  keys.push_back(static_cast<uint8_t>(scan));
}

}  // namespace

size_t DecodeTerminalKeys(std::string_view bytes, bool complete, std::vector<uint8_t>& keys) {
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == 127) {
      keys.push_back(8);
      ++i;
      continue;
    }
    if (c != kEscape) {
      keys.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) {
      if (!complete) break;
      keys.push_back(kEscape);
      ++i;
      continue;
    }
    char introducer = bytes[i + 1];
    if (introducer == 'O') {
      if (i + 2 >= bytes.size()) {
        if (!complete) break;
        keys.push_back(kEscape);  // ESC then 'O', typed as such
        ++i;
        continue;
      }
      PushExtended(ScanCodeForFinal(bytes[i + 2]), keys);
      i += 3;
    } else if (introducer == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
      if (j >= bytes.size()) {
        if (!complete) break;
        i = j;  // a broken sequence is dropped
        continue;
      }
      std::string_view params = bytes.substr(i + 2, j - i - 2);
      // Modifier parameters (";5" for Ctrl...) do not change the key.
      std::string_view number = params.substr(0, params.find(';'));
      char final_character = bytes[j];
      bool function_key = final_character >= 'P' && final_character <= 'S';
      if (final_character == '~') {
        PushExtended(ScanCodeForTilde(number), keys);
      } else if (!function_key || number.empty() || number == "1") {
        // (A cursor position report, ESC [ row ; column R, is no key.)
        PushExtended(ScanCodeForFinal(final_character), keys);
      }
      i = j + 1;
    } else {
      keys.push_back(kEscape);
      ++i;
    }
  }
  return i;
}

StdinKeyboard::StdinKeyboard(int fd) : fd_(fd) {
  terminal_ = isatty(fd_) == 1 && tcgetattr(fd_, &original_) == 0;
  if (!terminal_) return;
  // A program started in the background must not take its terminal's modes
  // (the terminal would stop it); it reads the bytes as they come.
  pid_t foreground = tcgetpgrp(fd_);
  if (foreground >= 0 && foreground != getpgrp()) {
    terminal_ = false;
    return;
  }
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | INLCR | IGNCR | ICRNL | IXON | ISTRIP | PARMRK);
  // ISIG stays: Ctrl-C is Ctrl-Break and reaches the program as SIGINT. Quit
  // and suspend are switched off, so no key leaves the terminal in raw mode.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  RestoreOnAbruptEnd(fd_, original_);
  tcsetattr(fd_, TCSANOW, &raw);
}

StdinKeyboard::~StdinKeyboard() {
  if (!terminal_) return;
  tcsetattr(fd_, TCSANOW, &original_);
  ForgetOnAbruptEnd(fd_);
}

void StdinKeyboard::TakeBytes(std::string_view bytes) {
  if (!terminal_) {
    for (char byte : bytes) {
      uint8_t c = static_cast<uint8_t>(byte);
      // A line feed is Enter; after a carriage return it ends the same line.
      if (c == '\n') {
        if (!after_carriage_return_) keys_.push_back(kEnter);
      } else {
        keys_.push_back(c);
      }
      after_carriage_return_ = c == '\r';
    }
    return;
  }
  pending_.append(bytes);
  std::vector<uint8_t> keys;
  size_t used = DecodeTerminalKeys(pending_, false, keys);
  if (used < pending_.size()) {
    // An ESC without the rest of its sequence yet: give the rest a moment.
    if (!WaitReadable(fd_, -1, kSequenceWaitMilliseconds)) {
      used += DecodeTerminalKeys(std::string_view(pending_).substr(used), true, keys);
    }
  }
  pending_.erase(0, used);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

bool StdinKeyboard::Fill(int timeout_ms) {
  if (ended_) return true;
  pollfd p{fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0) return errno != EINTR;
  if (ready == 0) return true;
  char buffer[256];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return errno != EINTR;
  if (n <= 0) {
    ended_ = true;  // end of file, a hung-up terminal, or a read error
    if (!pending_.empty()) {
      std::vector<uint8_t> keys;
      DecodeTerminalKeys(pending_, true, keys);
      keys_.insert(keys_.end(), keys.begin(), keys.end());
      pending_.clear();
    }
    return true;
  }
  TakeBytes(std::string_view(buffer, static_cast<size_t>(n)));
  return true;
}

bool StdinKeyboard::KeyPressed() {
  if (keys_.empty() && !ended_) Fill(0);
  return !keys_.empty();
}

std::optional<uint8_t> StdinKeyboard::ReadKey() {
  while (keys_.empty() && !ended_) {
    if (!Fill(-1)) return std::nullopt;  // a signal: the caller looks at why
  }
  if (keys_.empty()) return std::nullopt;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool StdinKeyboard::InputEnded() { return !KeyPressed() && ended_; }

void StdinKeyboard::DiscardTypeAhead() {
  if (!terminal_) return;
  while (KeyPressed()) keys_.clear();
}

void StdinKeyboard::WaitForKeyOr(int other_fd, int timeout_ms) {
  if (!keys_.empty()) return;
  WaitReadable(ended_ ? -1 : fd_, other_fd, timeout_ms);
}

std::optional<uint8_t> ScriptedKeyboard::ReadKey() {
  if (keys_.empty()) return std::nullopt;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedKeyboard::WaitForKeyOr(int other_fd, int timeout_ms) {
  if (keys_.empty() && other_fd >= 0) WaitReadable(other_fd, -1, timeout_ms);
}

void ScriptedKeyboard::DiscardTypeAhead() {
  if (discards_type_ahead_) keys_.clear();
}

}  // namespace bront
