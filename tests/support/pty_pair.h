// A pseudo-terminal pair standing in for the caller's serial line.
#ifndef BRONT_TESTS_SUPPORT_PTY_PAIR_H_
#define BRONT_TESTS_SUPPORT_PTY_PAIR_H_

#include <string>
#include <string_view>

namespace bront::test {

class PtyPair {
 public:
  PtyPair();  // the line is raw on both sides
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The device a program opens (BRONT_COM1=...).
  const std::string& device() const { return device_; }
  int master_fd() const { return master_; }
  // Keeps the device side open, so that carrier stays up while no program holds it.
  void HoldDeviceOpen();
  // Everything the far end has received so far (waits until `quiet_ms` pass without new bytes).
  std::string ReadAvailable(int quiet_ms = 200);
  void Send(std::string_view bytes);

 private:
  int master_ = -1;
  int held_slave_ = -1;
  std::string device_;
};

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_PTY_PAIR_H_
