/*
 * Checks the report without a board, by comparing whole rendered texts with literals. Any change
 * to spacing, punctuation or order in Table or Json therefore shows up here and must be made in
 * both places.
 */
#include "check/check_report.h"

#include <gtest/gtest.h>

namespace bront::check {
namespace {

TEST(CheckReportTest, TableGivesEachVerdictAndActionAndCountsThem) {
  CheckReport report;
  report.Ok("drive table", "C: is /srv/bbs/c");
  report.Warn("SLK.DAT", "not found", "run brontlim");
  // Asked before the failure is added, to show that a warning alone leaves the exit code at 0.
  EXPECT_EQ(report.ExitCode(), 0);
  report.Fail("USER.LST", "not found", "put it back");
  EXPECT_EQ(report.ExitCode(), 1);
  EXPECT_EQ(report.Table(false),
            "OK   drive table: C: is /srv/bbs/c\n"
            "WARN SLK.DAT: not found\n"
            "     -> run brontlim\n"
            "FAIL USER.LST: not found\n"
            "     -> put it back\n"
            "3 checked, 1 WARN, 1 FAIL: a call would break\n");
  const std::string coloured = report.Table(true);
  // The reset follows the padded word directly, so "OK" keeps its two spaces inside the colour.
  EXPECT_NE(coloured.find("\x1b[1;31mFAIL\x1b[0m USER.LST"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[32mOK  \x1b[0m drive table"), std::string::npos);
}

TEST(CheckReportTest, JsonHoldsTheSameFindings) {
  CheckReport report;
  report.Fail("C:\\TAG\\", "say \"x\"", "do it");
  EXPECT_EQ(report.Json(),
            "{\"ok\": false, \"findings\": [\n"
            "  {\"verdict\": \"FAIL\", \"subject\": \"C:\\\\TAG\\\\\", \"fact\": \"say \\\"x\\\"\", \"action\": \"do it\"}\n"
            "]}\n");
  // An empty report counts as ok and still gives a complete array.
  EXPECT_EQ(CheckReport().Json(), "{\"ok\": true, \"findings\": [\n]}\n");
}

TEST(CheckReportTest, JsonStringsAreUtf8) {
  // The literal "\x81" "ber" is split because b and e are hex digits and would otherwise be read
  // as part of the escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"tab\there", "\"tab\\u0009here\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 kept
      {"\x81" "ber", "\"\xc3\xbc" "ber\""},    // code page 437 turned into UTF-8
      {"\xc3", "\"\xe2\x94\x9c\""},         // a cut sequence is a CP437 byte
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(JsonString(bytes), json) << bytes;
}

}  // namespace
}  // namespace bront::check
