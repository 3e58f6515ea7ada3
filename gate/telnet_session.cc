/*
 * Wraps a libtelnet state machine so that the caller of the class handles only byte strings.
 * Receive and Send feed the library, which reports back through OnEvent during the same call; the
 * results gather in data_ and wire_ until TakeData and TakeWire empty them. After a Receive both
 * may hold something, since the library answers option requests by itself.
 */
#include "gate/telnet_session.h"

#include <libtelnet.h>

#include <utility>

namespace bront {
namespace {

// Binary both ways, echo by the gate's side only, no go-ahead either way.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetSession::TelnetSession() {
  // The library hands this back to OnEvent as a plain pointer, so the object has to stay at one
  // address.
  telnet_ = telnet_init(kOptions, &TelnetSession::OnEvent, 0, this);
  if (telnet_ == nullptr) {
    failed_ = true;
    return;
  }
  // Each offer reaches wire_ through OnEvent before the constructor returns.
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
}

TelnetSession::~TelnetSession() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetSession::Receive(std::string_view wire) {
  if (telnet_ != nullptr && !wire.empty()) telnet_recv(telnet_, wire.data(), wire.size());
}

void TelnetSession::Send(std::string_view data) {
  if (telnet_ != nullptr && !data.empty()) telnet_send(telnet_, data.data(), data.size());
}

std::string TelnetSession::TakeData() { return std::exchange(data_, {}); }

std::string TelnetSession::TakeWire() { return std::exchange(wire_, {}); }

void TelnetSession::AddData(std::string_view data) {
  // The state is kept in after_cr_ between calls, so a CR at the end of one read and its LF or NUL
  // at the start of the next still count as one Enter. For "a\r\nb" the CR is stored, the LF
  // skipped and b stored.
  for (char c : data) {
    const bool eol_tail = after_cr_ && (c == '\n' || c == '\0');
    after_cr_ = !caller_binary_ && c == '\r';
    if (eol_tail && !caller_binary_) continue;
    data_.push_back(c);
  }
}

void TelnetSession::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self_pointer) {
  auto* self = static_cast<TelnetSession*>(self_pointer);
  switch (event->type) {
    case TELNET_EV_DATA:
      self->AddData(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_SEND:
      self->wire_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) self->caller_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) self->caller_binary_ = false;
      break;
    case TELNET_EV_ERROR:
      self->failed_ = true;
      break;
    default:
      break;
  }
}

}  // namespace bront
