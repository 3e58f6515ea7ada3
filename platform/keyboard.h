// The local keyboard: keys one by one, as bytes. On a terminal the keys come
// as they are typed (raw mode for the keyboard's lifetime, given back on every
// end); from a file or pipe the bytes are the keys in order, a line feed
// being Enter (13).
#ifndef BRONT_PLATFORM_KEYBOARD_H_
#define BRONT_PLATFORM_KEYBOARD_H_

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bront {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key waits; never waits itself.
  virtual bool KeyPressed() = 0;
  // The next key, waiting for it; nothing when input has ended or a signal
  // interrupted the wait.
  virtual std::optional<uint8_t> ReadKey() = 0;
  // True when no key waits and none will ever come.
  virtual bool InputEnded() = 0;
  // Throws away keys typed ahead at a terminal. Keys read from a file or pipe
  // are a script of answers and are kept.
  virtual void DiscardTypeAhead() = 0;
  // Waits up to `timeout_ms` until a key waits, input ends, `other_fd`
  // (when not -1) can be read, or a signal arrives.
  virtual void WaitForKeyOr(int other_fd, int timeout_ms) = 0;
};

// Turns the bytes a terminal sends into PC keys: DEL is Backspace (8), the
// cursor, editing and F1-F10 sequences are extended keys (0, then the PC scan
// code), other sequences are dropped, ESC before anything else is ESC (27).
// Consumes what it can from `bytes` and returns how many bytes it used; an
// unfinished sequence at the end is left unless `complete` says no more
// bytes are on their way.
size_t DecodeTerminalKeys(std::string_view bytes, bool complete, std::vector<uint8_t>& keys);

// Standard input (or another descriptor, for tests).
class StdinKeyboard : public Keyboard {
 public:
  explicit StdinKeyboard(int fd = 0);
  ~StdinKeyboard() override;
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  bool KeyPressed() override;
  std::optional<uint8_t> ReadKey() override;
  bool InputEnded() override;
  void DiscardTypeAhead() override;
  void WaitForKeyOr(int other_fd, int timeout_ms) override;

  bool is_terminal() const { return terminal_; }

 private:
  // Reads what has arrived, waiting up to `timeout_ms`; false when interrupted.
  bool Fill(int timeout_ms);
  void TakeBytes(std::string_view bytes);

  int fd_;
  bool terminal_ = false;
  termios original_{};
  std::deque<uint8_t> keys_;
  std::string pending_;  // an unfinished terminal sequence
  bool ended_ = false;
  bool after_carriage_return_ = false;
};

// Keys given in advance (tests), then the end of input.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string_view keys = {}) : keys_(keys.begin(), keys.end()) {}
  void Add(std::string_view keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Makes DiscardTypeAhead throw the waiting keys away, as a terminal's are.
  void set_discards_type_ahead(bool on) { discards_type_ahead_ = on; }
  size_t keys_left() const { return keys_.size(); }

  bool KeyPressed() override { return !keys_.empty(); }
  std::optional<uint8_t> ReadKey() override;
  bool InputEnded() override { return keys_.empty(); }
  void DiscardTypeAhead() override;
  // With no key left there is only `other_fd` to wait for.
  void WaitForKeyOr(int other_fd, int timeout_ms) override;

 private:
  std::deque<uint8_t> keys_;
  bool discards_type_ahead_ = false;
};

}  // namespace bront

#endif  // BRONT_PLATFORM_KEYBOARD_H_
