// A serial port for tests: what the program sends is kept, what the caller
// types is given from a script, and the carrier can drop on cue.
#ifndef BRONT_DISPLAY_MEMORY_PORT_H_
#define BRONT_DISPLAY_MEMORY_PORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/serial_port.h"

namespace bront {

// The far side of the line, shared between a test and the port it hands out.
struct MemoryLine {
  std::string sent;     // every byte the program put to the port
  std::string queued;   // received and not read yet (thrown away by a flush)
  std::string typed;    // arrives one byte at a time, each time the program looks
  bool carrier = true;
  long drop_carrier_after_sent = -1;  // carrier drops once this many bytes were sent
  bool drop_carrier_when_typed_out = false;
  int writes = 0;  // blocks the program wrote
  int flushes = 0;
  int releases = 0;
};

class MemorySerialPort : public SerialPort {
 public:
  explicit MemorySerialPort(std::shared_ptr<MemoryLine> line) : line_(std::move(line)) {}

  bool CarrierPresent() override { return !released_ && line_->carrier; }
  // A line without carrier carries nothing.
  void PutByte(uint8_t byte) override {
    if (released_ || !line_->carrier) return;
    line_->sent += static_cast<char>(byte);
    long limit = line_->drop_carrier_after_sent;
    if (limit >= 0 && static_cast<long>(line_->sent.size()) >= limit) line_->carrier = false;
  }
  void Write(std::string_view bytes) override {
    ++line_->writes;
    for (char c : bytes) PutByte(static_cast<uint8_t>(c));
  }
  int GetByte(int) override {
    Arrive();
    if (released_ || line_->queued.empty()) return -1;
    uint8_t byte = static_cast<uint8_t>(line_->queued.front());
    line_->queued.erase(0, 1);
    return byte;
  }
  int QueuedCount() override {
    Arrive();
    return released_ ? 0 : static_cast<int>(line_->queued.size());
  }
  void FlushReceived() override {
    ++line_->flushes;
    line_->queued.clear();
  }
  void Release() override {
    if (released_) return;
    released_ = true;
    ++line_->releases;
  }

 private:
  void Arrive() {
    if (!line_->queued.empty()) return;
    if (!line_->typed.empty()) {
      line_->queued += line_->typed.front();
      line_->typed.erase(0, 1);
    } else if (line_->drop_carrier_when_typed_out) {
      line_->carrier = false;
    }
  }

  std::shared_ptr<MemoryLine> line_;
  bool released_ = false;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_MEMORY_PORT_H_
