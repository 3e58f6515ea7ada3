/*
 * Drives a TelnetSession with raw telnet bytes and checks both outputs, the data for the board and
 * the bytes for the socket. No socket is involved: pieces passed to Receive stand for separate
 * reads.
 */
#include "gate/telnet_session.h"

#include <string>

#include <gtest/gtest.h>

namespace bront {
namespace {

constexpr char kIac = '\xff';
// Built from a list of characters because the option number of binary is 0, which would end a
// string literal early.
const std::string kWillBinary = {kIac, '\xfb', '\x00'};
const std::string kDoBinary = {kIac, '\xfd', '\x00'};
const std::string kWillEcho = {kIac, '\xfb', '\x01'};
const std::string kWillSga = {kIac, '\xfb', '\x03'};
const std::string kDoSga = {kIac, '\xfd', '\x03'};

TEST(TelnetSession, OffersBinaryBothWaysEchoAndNoGoAhead) {
  TelnetSession session;
  // The order is compared too, so it has to follow the calls in the constructor.
  EXPECT_EQ(session.TakeWire(), kWillBinary + kDoBinary + kWillEcho + kWillSga + kDoSga);
  EXPECT_FALSE(session.failed());
}

TEST(TelnetSession, SendDoublesIac) {
  TelnetSession session;
  // Takes the opening offers away, so that the next TakeWire shows only what Send produced.
  session.TakeWire();
  // The length is given and the literal split, as \xff directly before b would be read as one
  // longer hex escape.
  session.Send(std::string("a\xff" "b", 3));
  EXPECT_EQ(session.TakeWire(), std::string("a\xff\xff" "b", 4));
}

TEST(TelnetSession, RefusesOptionsItDoesNotOffer) {
  TelnetSession session;
  session.TakeWire();
  // The refusal is produced inside Receive, and none of the three bytes may show up as the
  // caller's data.
  session.Receive(std::string{kIac, '\xfb', '\x18'});  // WILL TERMINAL-TYPE
  EXPECT_EQ(session.TakeWire(), (std::string{kIac, '\xfe', '\x18'}));  // DONT
  EXPECT_EQ(session.TakeData(), "");
}

// What the caller sends, in pieces as they came off the socket, and the data
// the board gets.
TEST(TelnetSession, CallerDataAsTheBoardGetsIt) {
  struct Case {
    const char* what;
    bool caller_binary;
    std::vector<std::string> pieces;
    std::string data;
  };
  // The split cases put the break inside a pair, after the first IAC or after the CR, where the
  // session must remember what came before. The last case shows that only an LF directly after a
  // CR is dropped.
  const Case cases[] = {
      {"plain bytes", true, {"ab", "c"}, "abc"},
      {"IAC IAC is one 0xFF", true, {std::string{'x', kIac, kIac, 'y'}}, std::string{'x', kIac, 'y'}},
      {"IAC IAC split over two reads", true, {std::string{'x', kIac}, std::string{kIac, 'y'}},
       std::string{'x', kIac, 'y'}},
      {"a command among data", true, {std::string{'a', kIac, '\xf1', 'b'}}, "ab"},  // NOP
      {"binary caller: CR LF stays", true, {"a\r\nb"}, "a\r\nb"},
      {"NVT caller: CR LF is Enter", false, {"a\r\nb"}, "a\rb"},
      {"NVT caller: CR NUL is Enter", false, {std::string("a\r\0b", 4)}, "a\rb"},
      {"NVT caller: CR and NUL in two reads", false, {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"NVT caller: a lone LF stays", false, {"a\nb"}, "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so neither binary mode nor a pending CR carries over.
    TelnetSession session;
    // Without this the session stays in its starting state, which treats the caller as NVT.
    if (c.caller_binary) session.Receive(std::string{kIac, '\xfb', '\x00'});  // WILL BINARY
    std::string data;
    for (const std::string& piece : c.pieces) {
      session.Receive(piece);
      // Taken after each piece, as a reader of the socket would, so the result also shows that no
      // byte is lost or given twice.
      data += session.TakeData();
    }
    EXPECT_EQ(data, c.data);
    EXPECT_FALSE(session.failed());
  }
}

}  // namespace
}  // namespace bront
