// One caller's telnet connection as bytes: what arrives on the socket becomes
// the caller's data, what is sent to the caller becomes the bytes for the
// socket. The gate offers binary both ways, echo (the board echoes) and
// suppress-go-ahead, and refuses every other option.
#ifndef BRONT_GATE_TELNET_SESSION_H_
#define BRONT_GATE_TELNET_SESSION_H_

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace bront {

class TelnetSession {
 public:
  // Queues the gate's offers in the socket bytes.
  TelnetSession();
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Bytes read from the socket.
  void Receive(std::string_view wire);
  // Bytes for the caller, IAC doubled.
  void Send(std::string_view data);
  // The caller's data received so far, taken.
  std::string TakeData();
  // The bytes for the socket so far, taken.
  std::string TakeWire();
  // The caller broke the protocol beyond repair: hang up.
  bool failed() const { return failed_; }

 private:
  static void OnEvent(::telnet_t* telnet, ::telnet_event_t* event, void* self);
  void AddData(std::string_view data);

  telnet_t* telnet_ = nullptr;
  std::string data_;
  std::string wire_;
  bool failed_ = false;
  // Without binary from the caller, Enter comes as CR LF or CR NUL (the NVT
  // end of line): the board wants the CR alone.
  bool caller_binary_ = false;
  bool after_cr_ = false;
};

}  // namespace bront

#endif  // BRONT_GATE_TELNET_SESSION_H_
