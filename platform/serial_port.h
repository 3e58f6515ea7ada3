// The caller's line: a serial device (or pseudo-terminal) taken over as the
// board left it. Taking over keeps speed, line format, DTR and RTS and only
// switches the line discipline to raw so that bytes pass unchanged; letting
// go gives the settings back with HUPCL cleared, so closing never drops DTR
// and the caller stays on line for the door.
#ifndef BRONT_PLATFORM_SERIAL_PORT_H_
#define BRONT_PLATFORM_SERIAL_PORT_H_

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace bront {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // DCD where the device has modem lines; otherwise the far end being open.
  virtual bool CarrierPresent() = 0;
  // Sends one byte, waiting about one second at most for the line to take it
  // (clear-to-send); a byte that cannot go is dropped.
  virtual void PutByte(uint8_t byte) = 0;
  // Sends a block of bytes; a line that takes none of them for about one
  // second drops the rest of the block.
  virtual void Write(std::string_view bytes) {
    for (char c : bytes) PutByte(static_cast<uint8_t>(c));
  }
  // The process ends abruptly: from a signal handler, writes `bytes` while
  // carrier holds, with async-signal-safe calls only and a bounded wait for a
  // line that does not take them. By default nothing is written (a port
  // that cannot promise that).
  virtual void WriteAtAbruptEnd(std::string_view /*bytes*/) noexcept {}
  // The next received byte, or -1 when none came within `timeout_ms`.
  virtual int GetByte(int timeout_ms) = 0;
  // Received bytes not read yet.
  virtual int QueuedCount() = 0;
  // Throws away the received bytes not read yet.
  virtual void FlushReceived() = 0;
  // Gives the port back with DTR kept; later calls do nothing.
  virtual void Release() = 0;
  // A descriptor that becomes readable when bytes arrive; -1 when there is none.
  virtual int wait_handle() const { return -1; }
};

// The host device of COM1..COM4: BRONT_COMn, by default /dev/ttyS0..3.
// Empty for any other port number.
std::string ComPortDevice(int port);

// A terminal device taken over.
class TerminalSerialPort : public SerialPort {
 public:
  // Opens and takes over `device`; nothing when it cannot be opened or is not
  // a terminal device.
  static std::unique_ptr<TerminalSerialPort> TakeOver(const std::string& device);
  ~TerminalSerialPort() override;
  TerminalSerialPort(const TerminalSerialPort&) = delete;
  TerminalSerialPort& operator=(const TerminalSerialPort&) = delete;

  bool CarrierPresent() override;
  void PutByte(uint8_t byte) override;
  void Write(std::string_view bytes) override;
  void WriteAtAbruptEnd(std::string_view bytes) noexcept override;
  int GetByte(int timeout_ms) override;
  int QueuedCount() override;
  void FlushReceived() override;
  void Release() override;
  int wait_handle() const override { return fd_; }

 private:
  TerminalSerialPort(int fd, const termios& given_back) : fd_(fd), given_back_(given_back) {}
  void WriteWaiting(std::string_view bytes, long total_ms) noexcept;

  int fd_;
  termios given_back_;  // the settings found at take-over, HUPCL cleared
};

// COM port 1..4 through ComPortDevice; nothing when it cannot be taken over.
std::unique_ptr<SerialPort> TakeOverComPort(int port);

}  // namespace bront

#endif  // BRONT_PLATFORM_SERIAL_PORT_H_
