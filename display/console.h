// The local screen and keyboard and the caller's line, as the programs meet
// them. Output for the local screen goes through the ANSI interpreter onto an
// 80x25 cell screen that a renderer shows (terminal, plain text or memory).
#ifndef BRONT_DISPLAY_CONSOLE_H_
#define BRONT_DISPLAY_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace bront {

class Screen;          // display/screen.h
class ScreenRenderer;  // display/screen.h
class Keyboard;        // platform/keyboard.h
class SerialPort;      // platform/serial_port.h

// Thrown to end the program with `code` through the shutdown handler.
struct ProgramExit {
  int code;
};

inline constexpr int kCtrlBreakExitCode = 211;

// Takes COM port 1..4 over; nothing when it cannot be taken over.
using PortOpener = std::function<std::unique_ptr<SerialPort>(int port)>;

class Console {
 public:
  // The process's own console: standard output as the screen (terminal or
  // plain text), standard input as the keyboard, BRONT_COMn as the ports.
  static Console& Process();

  // For tests: any renderer, keyboard and port opener (none: no port can be opened).
  Console(std::unique_ptr<ScreenRenderer> renderer, std::unique_ptr<Keyboard> keyboard,
          PortOpener open_port = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Local screen ---
  Screen& screen();
  void ClearScreen();
  // 1-based cursor column inside the current window.
  int CursorColumn() const;
  // Each byte through the ANSI interpreter (AnsiWriteChar).
  void WriteLocal(std::string_view bytes);
  // A plain line: text then CR LF, locally.
  void PrintLine(std::string_view text = {});
  // Plain text without a line end, not interpreted: BEL, backspace, line feed
  // and carriage return act as on the console, every other byte is shown.
  void Print(std::string_view text);
  void SetTextAttribute(uint8_t attribute);
  // 1-based column and row, as the console unit's cursor positioning.
  void GotoXY(int column, int row);
  void ClearToEndOfLine();
  // Tones: BEL on a terminal, nothing otherwise.
  void ToneStart(int hertz);
  void ToneStop();
  // A wait that exists only so that the sysop can read the screen: kept on a
  // terminal, skipped otherwise.
  void ScreenPause(int milliseconds);
  bool on_terminal() const;
  bool ansi_enabled() const;
  void set_ansi_enabled(bool on);
  // Writes what was collected for the screen and the caller's line now (the
  // console does so itself before every wait, pause and tone, and at the end).
  void Flush();
  // Leaves the view tidy at the program's end (also done by the destructor).
  void Finish();

  // --- Local keyboard ---
  bool KeyPressed();
  // Waits for a key. At the end of input it ends the program as Ctrl-Break
  // does (throws ProgramExit{211}).
  uint8_t ReadKey();

  // --- The caller's line (port 1..4; 0 or anything else = local only) ---
  // Takes the port over as the board left it; true on success. Port 1..4 is
  // recorded as the exit port whether or not the take-over worked.
  bool OpenPort(int port);
  void ClosePort(int port);
  bool CarrierPresent(int port);
  // True unless port > 0 and carrier is present (so also for port 0).
  bool CarrierLost(int port);
  // Each byte to the caller while carrier holds (asked per byte), and always
  // through the local ANSI interpreter.
  void SendText(int port, std::string_view text);
  // Throws away what the caller sent and keys typed ahead at a terminal.
  void FlushInput(int port);
  bool DataWaiting(int port);
  // A line from the local keyboard and (while carrier holds) the caller,
  // echoed to both; 0 = up to 255 characters. When the local input has ended
  // and no caller can answer, it ends the program as Ctrl-Break does.
  std::string InputLine(int port, uint8_t max_length);
  // The port taken over by OpenPort, 0 when none (for the shutdown handler).
  int exit_port() const;
  // Gives the port back keeping DTR; safe to call more than once.
  void ReleaseExitPort();

  // --- Ending ---
  // A stop asked for by a signal (Ctrl-C, SIGTERM, SIGHUP) is carried out at
  // the next console call by throwing ProgramExit; while the program ends
  // (the shutdown report) that is switched off.
  void set_stops_taken(bool on);
  // For an abrupt end, from a signal handler: writes what the console had
  // collected but not written (the caller's block raw to its port, the
  // renderer's bytes ready for the screen) with async-signal-safe calls on
  // memory that exists already. Nothing at all when the signal came during a
  // console operation, whose state may be half updated.
  void WritePendingAtAbruptEnd() const noexcept;

 private:
  struct State;
  class Operation;
  std::unique_ptr<State> state_;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_CONSOLE_H_
