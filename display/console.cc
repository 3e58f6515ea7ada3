#include "display/console.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <utility>

#include "display/ansi_interpreter.h"
#include "display/plain_renderer.h"
#include "display/screen.h"
#include "display/terminal_renderer.h"
#include "platform/keyboard.h"
#include "platform/serial_port.h"
#include "platform/terminal.h"

namespace bront {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCarriageReturn = 13;
constexpr size_t kLineLimit = 255;
// How long InputLine waits at a time before it looks at the carrier again.
constexpr int kInputPollMilliseconds = 500;
constexpr int kGetByteTimeoutMilliseconds = 10000;  // 180 timer ticks
// Output for the screen and the line is collected up to this many bytes
// before it is written; waits, pauses, tones and the end write it sooner.
constexpr size_t kBlockBytes = 4096;

std::unique_ptr<ScreenRenderer> StandardOutputRenderer() {
  if (StandardOutputIsTerminal()) {
    return std::make_unique<TerminalRenderer>(WriteStandardOutput, TerminalColoursWanted(), !TerminalIsDumb(),
                                              WriteStandardOutput);
  }
  return std::make_unique<PlainRenderer>(WriteStandardOutput, WriteStandardOutput);
}

// A stop asked for by a signal ends the program here, through the shutdown handler.
void TakeStop(bool stops_taken) {
  if (!stops_taken) return;
  if (int code = TakeStopRequest(); code != 0) throw ProgramExit{code};
}

// Nobody is left to answer: the run ends as Ctrl-Break does (the screen and
// the exit code the same), and standard error says why, which a script's log
// would not show otherwise.
[[noreturn]] void EndAtInputEnd() {
  std::fputs("input ended while an answer was awaited: ending as Ctrl-Break\n", stderr);
  throw ProgramExit{kCtrlBreakExitCode};
}

}  // namespace

struct Console::State {
  State(std::unique_ptr<ScreenRenderer> r, std::unique_ptr<Keyboard> k, PortOpener o)
      : renderer(r ? std::move(r) : std::make_unique<ScreenRenderer>()),
        keyboard(k ? std::move(k) : std::make_unique<ScriptedKeyboard>()),
        open_port(std::move(o)),
        interpreter(screen) {
    screen.set_renderer(renderer.get());
    renderer->Attach(screen);
  }

  SerialPort* Port(int port) const { return port >= 1 && port <= 4 ? ports[port - 1].get() : nullptr; }
  // The screen is drawn once per block: a change marks it, a flush point or
  // a full block draws it.
  void Present(size_t bytes = 0) {
    screen_changed = true;
    screen_bytes += bytes;
    if (screen_bytes >= kBlockBytes) PresentNow();
  }
  void PresentNow() {
    if (!screen_changed) return;
    screen_changed = false;
    screen_bytes = 0;
    renderer->Present(screen);
  }
  // The caller's bytes go out a block at a time; the carrier is asked once
  // per block, and a block for a line without carrier is dropped.
  void SendLine() {
    if (line_block.empty()) return;
    SerialPort* serial = Port(line_port);
    if (serial != nullptr && serial->CarrierPresent()) serial->Write(line_block);
    line_block.clear();
  }
  void QueueLine(int port, std::string_view bytes) {
    if (line_port != port) SendLine();
    line_port = port;
    for (size_t at = 0; at < bytes.size();) {
      const size_t room = kBlockBytes - line_block.size();
      const size_t take = std::min(room, bytes.size() - at);
      line_block.append(bytes.substr(at, take));
      at += take;
      if (line_block.size() >= kBlockBytes) SendLine();
    }
  }
  // Everything collected reaches the screen and the line.
  void FlushAll() {
    SendLine();
    PresentNow();
  }

  std::unique_ptr<ScreenRenderer> renderer;
  std::unique_ptr<Keyboard> keyboard;
  PortOpener open_port;
  Screen screen;
  AnsiInterpreter interpreter;
  std::array<std::unique_ptr<SerialPort>, 4> ports;
  std::string line_block;
  int line_port = 0;
  // Console operations under way (they nest): while not 0, the blocks, the
  // screen and the renderer may be half updated, and an abrupt end leaves
  // them alone.
  volatile sig_atomic_t operations = 0;
  bool screen_changed = false;
  size_t screen_bytes = 0;
  int exit_port = 0;
  bool stops_taken = true;
  bool finished = false;
};

// Marks a console operation under way for its lifetime. The fences keep the
// compiler from moving the operation's work out from between the marks.
class Console::Operation {
 public:
  explicit Operation(State& state) : state_(state) {
    state_.operations = state_.operations + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Operation() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    state_.operations = state_.operations - 1;
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  State& state_;
};

Console& Console::Process() {
  static Console console(StandardOutputRenderer(), std::make_unique<StdinKeyboard>(), TakeOverComPort);
  return console;
}

Console::Console(std::unique_ptr<ScreenRenderer> renderer, std::unique_ptr<Keyboard> keyboard,
                 PortOpener open_port)
    : state_(std::make_unique<State>(std::move(renderer), std::move(keyboard), std::move(open_port))) {}

Console::~Console() {
  Operation operation(*state_);
  Finish();
  for (auto& port : state_->ports) {
    if (port) port->Release();
  }
}

Screen& Console::screen() { return state_->screen; }

void Console::ClearScreen() {
  Operation operation(*state_);
  TakeStop(state_->stops_taken);
  state_->screen.ClearWindow();
  state_->Present();
}

int Console::CursorColumn() const { return state_->screen.WindowColumn(); }

void Console::WriteLocal(std::string_view bytes) {
  Operation operation(*state_);
  TakeStop(state_->stops_taken);
  for (char c : bytes) state_->interpreter.WriteChar(static_cast<uint8_t>(c));
  state_->Present(bytes.size());
}

void Console::Print(std::string_view text) {
  Operation operation(*state_);
  TakeStop(state_->stops_taken);
  Screen& screen = state_->screen;
  for (char c : text) {
    switch (c) {
      case 7: screen.Bell(); break;
      case 8: screen.Backspace(); break;
      case 10: screen.LineFeed(); break;
      case 13: screen.CarriageReturn(); break;
      default: screen.AdvancingWrite(static_cast<uint8_t>(c)); break;
    }
  }
  state_->Present(text.size());
}

void Console::PrintLine(std::string_view text) {
  Print(text);
  Print("\r\n");
}

void Console::SetTextAttribute(uint8_t attribute) {
  Operation operation(*state_);
  state_->screen.set_attribute(attribute);
}

void Console::GotoXY(int column, int row) {
  Operation operation(*state_);
  state_->screen.GotoWindowPosition(column, row);
  state_->Present();
}

void Console::ClearToEndOfLine() {
  Operation operation(*state_);
  state_->screen.ClearToEndOfLine();
  state_->Present();
}

void Console::ToneStart(int /*hertz*/) {
  Operation operation(*state_);
  state_->FlushAll();
  if (!on_terminal()) return;
  state_->screen.Bell();
  state_->Present();
  state_->FlushAll();
}

void Console::ToneStop() {}

void Console::ScreenPause(int milliseconds) {
  {
    Operation operation(*state_);
    state_->FlushAll();
  }
  if (on_terminal()) SleepMilliseconds(milliseconds);
}

bool Console::on_terminal() const { return state_->renderer->on_terminal(); }
bool Console::ansi_enabled() const { return state_->interpreter.enabled(); }
void Console::set_ansi_enabled(bool on) {
  Operation operation(*state_);
  state_->interpreter.set_enabled(on);
}

void Console::Flush() {
  Operation operation(*state_);
  state_->FlushAll();
}

void Console::Finish() {
  Operation operation(*state_);
  if (state_->finished) return;
  state_->finished = true;
  state_->SendLine();
  state_->screen_changed = false;
  state_->renderer->Finish(state_->screen);
}

bool Console::KeyPressed() {
  Operation operation(*state_);
  TakeStop(state_->stops_taken);
  state_->FlushAll();
  return state_->keyboard->KeyPressed();
}

uint8_t Console::ReadKey() {
  {
    Operation operation(*state_);
    state_->FlushAll();
  }
  for (;;) {
    TakeStop(state_->stops_taken);
    if (std::optional<uint8_t> key = state_->keyboard->ReadKey()) return *key;
    if (state_->keyboard->InputEnded()) EndAtInputEnd();
  }
}

bool Console::OpenPort(int port) {
  Operation operation(*state_);
  state_->exit_port = 0;
  if (port < 1 || port > 4) return false;
  state_->SendLine();
  auto& slot = state_->ports[port - 1];
  if (slot) slot->Release();
  slot = state_->open_port ? state_->open_port(port) : nullptr;
  state_->exit_port = port;
  return slot != nullptr;
}

void Console::ClosePort(int port) {
  Operation operation(*state_);
  if (port < 1 || port > 4) return;
  auto& slot = state_->ports[port - 1];
  if (!slot) return;
  if (state_->line_port == port) state_->SendLine();
  slot->Release();
  slot.reset();
}

bool Console::CarrierPresent(int port) {
  SerialPort* serial = state_->Port(port);
  return serial != nullptr && serial->CarrierPresent();
}

bool Console::CarrierLost(int port) { return !(port > 0 && CarrierPresent(port)); }

void Console::SendText(int port, std::string_view text) {
  Operation operation(*state_);
  TakeStop(state_->stops_taken);
  // Collected for the caller while a port is open; the carrier is asked per
  // block, and whatever the line drops is still shown locally.
  if (state_->Port(port) != nullptr) state_->QueueLine(port, text);
  for (char c : text) state_->interpreter.WriteChar(static_cast<uint8_t>(c));
  state_->Present(text.size());
}

void Console::FlushInput(int port) {
  if (SerialPort* serial = state_->Port(port)) serial->FlushReceived();
  state_->keyboard->DiscardTypeAhead();
}

bool Console::DataWaiting(int port) {
  SerialPort* serial = state_->Port(port);
  return serial != nullptr && serial->QueuedCount() > 0;
}

std::string Console::InputLine(int port, uint8_t max_length) {
  FlushInput(port);
  std::string line;
  bool finished = false;
  auto handle = [&](uint8_t ch) {
    if (ch == kBackspace) {
      if (line.empty()) return;
      line.pop_back();
      SendText(port, "\b");
    } else if (ch == kCarriageReturn) {
      finished = true;
    } else if (line.size() < kLineLimit) {
      line += static_cast<char>(ch);
      SendText(port, std::string_view(line).substr(line.size() - 1));
    }
  };
  Keyboard& keyboard = *state_->keyboard;
  while (!finished) {
    TakeStop(state_->stops_taken);
    {
      Operation operation(*state_);
      state_->FlushAll();  // the echo and the prompt are seen before the wait
    }
    bool took_key = false;
    if (keyboard.KeyPressed()) {
      if (std::optional<uint8_t> key = keyboard.ReadKey()) {
        took_key = true;
        handle(*key);
      }
    }
    bool caller_on_line = port > 0 && CarrierPresent(port);
    if (!finished && caller_on_line && DataWaiting(port)) {
      int byte = state_->Port(port)->GetByte(kGetByteTimeoutMilliseconds);
      if (byte >= 0) {
        took_key = true;
        handle(static_cast<uint8_t>(byte));
      }
    }
    if (max_length > 0 && line.size() >= max_length) break;
    if (finished || took_key) continue;
    // Nothing came: with the local input ended and no caller, nobody can answer.
    if (keyboard.InputEnded() && !caller_on_line) EndAtInputEnd();
    keyboard.WaitForKeyOr(caller_on_line ? state_->Port(port)->wait_handle() : -1, kInputPollMilliseconds);
  }
  {
    Operation operation(*state_);
    state_->FlushAll();  // the caller sees the whole answer echoed
  }
  return line;
}

int Console::exit_port() const { return state_->exit_port; }

void Console::ReleaseExitPort() { ClosePort(state_->exit_port); }

void Console::set_stops_taken(bool on) { state_->stops_taken = on; }

// Only reads what exists: the collected line block is written as it is
// (raw, through the port's async-signal-safe write), and of the screen only
// what the renderer has ready. The screen changes collected since the last
// presentation are given up: drawing them builds strings, which may allocate,
// and a signal handler must not.
void Console::WritePendingAtAbruptEnd() const noexcept {
  const State& state = *state_;
  if (state.operations != 0 || state.finished) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!state.line_block.empty()) {
    if (SerialPort* serial = state.Port(state.line_port)) serial->WriteAtAbruptEnd(state.line_block);
  }
  state.renderer->WritePendingAtAbruptEnd();
}

}  // namespace bront
