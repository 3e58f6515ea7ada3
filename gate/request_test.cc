/*
 * Checks the request and reply texts and the file names with literal inputs, without a folder or a
 * running program. Accepted requests are compared field by field. Refusals, tails and names are
 * tables of cases, where each failure prints the input it came from.
 */
#include "gate/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bront {
namespace {

// The tail has a leading blank, a double blank and a tab, so the expected six words also show that
// runs of separators leave no empty words.
constexpr char kWhole[] = "BRONTEL\r\nID=00A1B2C3\r\nWAIT=60\r\nDIR=C:\\QBBS\\\r\nTAIL= 2400 60 2  X\tX 1\r\n";

TEST(ParseRequest, AWholeRequestGivesItsFields) {
  const ParsedRequest parsed = ParseRequest(kWhole);
  // An assertion rather than an expectation, since the lines below read through the optional; on
  // failure it prints the parser's reason.
  ASSERT_TRUE(parsed.request) << parsed.error;
  EXPECT_EQ(parsed.request->program, GateProgram::kBrontel);
  EXPECT_EQ(parsed.request->id, "00A1B2C3");
  EXPECT_EQ(parsed.request->wait_seconds, 60);
  EXPECT_EQ(parsed.request->dos_folder, "C:\\QBBS\\");
  EXPECT_EQ(parsed.request->args, (std::vector<std::string>{"2400", "60", "2", "X", "X", "1"}));
}

// Covers the tolerant side of the format in one text: TAIL comes before ID, no line has a CR, WAIT
// is at its lower limit and the mark is a single letter.
TEST(ParseRequest, FieldsInAnyOrderBareLineFeedsAndEitherProgramInAnyCase) {
  const ParsedRequest parsed = ParseRequest("brontupd\nTAIL=C:\\QBBS\\ C:\\TAG\\\nDIR=C:\\\nWAIT=1\nID=z\n");
  ASSERT_TRUE(parsed.request) << parsed.error;
  EXPECT_EQ(parsed.request->program, GateProgram::kBrontupd);
  EXPECT_EQ(parsed.request->args, (std::vector<std::string>{"C:\\QBBS\\", "C:\\TAG\\"}));
  EXPECT_EQ(parsed.request->dos_folder, "C:\\");
  EXPECT_EQ(ProgramFileName(parsed.request->program), std::string("brontupd"));
}

// TAIL= must still be present. Leaving the line out is a refusal, as the table below shows.
TEST(ParseRequest, AnEmptyTailIsNoParameters) {
  const ParsedRequest parsed = ParseRequest("BRONTUPD\r\nID=1\r\nWAIT=5\r\nDIR=C:\\\r\nTAIL=\r\n");
  ASSERT_TRUE(parsed.request) << parsed.error;
  EXPECT_TRUE(parsed.request->args.empty());
}

// Each malformed request is refused with a reason; the mark is kept where it
// could be read, so that the asker still gets its answer.
TEST(ParseRequest, MalformedRequestsAreRefusedWithTheirMarkWhereItIsReadable) {
  struct Case {
    std::string text, id, reason;
  } cases[] = {
      {"", "", "empty"},
      {"COMMAND\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\n", "7", "names no program"},
      {"BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\n", "7", "missing"},
      {"BRONTEL\r\nID=7\r\nWAIT=0\r\nDIR=C:\\\r\nTAIL=\r\n", "7", "WAIT"},
      {"BRONTEL\r\nID=7\r\nWAIT=3601\r\nDIR=C:\\\r\nTAIL=\r\n", "7", "WAIT"},
      {"BRONTEL\r\nID=7\r\nWAIT=x\r\nDIR=C:\\\r\nTAIL=\r\n", "7", "WAIT"},
      {"BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=\r\nTAIL=\r\n", "7", "DIR is empty"},
      {"BRONTEL\r\nID=7\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\n", "7", "twice"},
      {"BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\nSHELL=1\r\n", "7", "unknown field"},
      {"BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\nnonsense\r\n", "7", "no NAME=value"},
      {"BRONTEL\r\nID=a-b\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\n", "", "ID"},
      {"BRONTEL\r\nID=12345678901234567\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=\r\n", "", "ID"},
      {std::string("BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=a\0b\r\n", 40), "7", "NUL"},
      {"BRONTEL\r\nID=7\r\nWAIT=9\r\nDIR=C:\\\r\nTAIL=" + std::string(kMaxRequestBytes, 'x') + "\r\n", "7", "longer"},
  };
  // The reason is searched for as a part of the message, so wording around it may change. The mark
  // is compared in full: a-b and the one of 17 digits come back empty, while the NUL and overlong
  // texts keep 7, because the mark is read before those checks.
  for (const Case& c : cases) {
    const ParsedRequest parsed = ParseRequest(c.text);
    EXPECT_FALSE(parsed.request) << c.text;
    EXPECT_EQ(parsed.id, c.id) << c.text;
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.text << " gave: " << parsed.error;
  }
}

TEST(ReplyText, GivesTheMarkAndTheCode) {
  EXPECT_EQ(ReplyText("00A1B2C3", 203), "ID=00A1B2C3\r\nCODE=203\r\n");
  // A request whose mark could not be read is answered with an empty ID, and the line itself
  // stays.
  EXPECT_EQ(ReplyText("", gate_code::kMalformed), "ID=\r\nCODE=250\r\n");
}

// The literal after \x01 is split because a hex escape would otherwise take the d as another
// digit.
TEST(SplitCommandTail, WordsAreSeparatedByBlanksAndControlBytes) {
  struct Case {
    std::string tail;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {" a", {"a"}},
      {"a  b\tc\x01" "d ", {"a", "b", "c", "d"}},
      {"C:\\QBBS\\ \"x y\" \x82", {"C:\\QBBS\\", "\"x", "y\"", "\x82"}},  // no quoting on DOS; CP437 bytes kept
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandTail(c.tail), c.words) << c.tail;
}

// The refused names each meet a different check: NODE.REQ is too short, NODE01 starts with a zero,
// NODE10000 has five digits, NODE-1 falls below 1, and NODE1.REQ.tmp has the wrong ending.
TEST(RequestNode, OnlyNodeNumberedRequestNames) {
  struct Case {
    std::string name;
    std::optional<int> node;
  } cases[] = {
      {"NODE1.REQ", 1},     {"node12.req", 12},  {"NODE9999.REQ", 9999}, {"NODE0.REQ", std::nullopt},
      {"NODE01.REQ", std::nullopt}, {"NODE10000.REQ", std::nullopt}, {"NODE.REQ", std::nullopt},
      {"NODE1.REP", std::nullopt},  {"NODE1.TMP", std::nullopt},     {"NODEx.REQ", std::nullopt},
      {"NODE-1.REQ", std::nullopt}, {"NODE1.REQ.tmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestNode(c.name), c.node) << c.name;
  // Names are written in capitals, though they are recognised in either case.
  EXPECT_EQ(RequestFileName(7), "NODE7.REQ");
  EXPECT_EQ(ReplyFileName(7), "NODE7.REP");
}

}  // namespace
}  // namespace bront
