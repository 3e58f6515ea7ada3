/*
 * Checks the LIMITS.CTL text built from times and limits written straight into the bytes of the
 * two tables: the text is split into lines, which must number 256 and start with their level in
 * order.
 */
#include "builder/limits_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bront {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // A last line without CR LF gets a marker that no expected line holds, so a missing line end
      // fails the comparison for level 255.
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(LimitsTextTest, OneLinePerLevelWithTimeAndSignedLimit) {
  TagStatus status;
  auto put_time = [&](int level, uint16_t v) {
    // Times are 16-bit words, low byte first, from byte 3685 on: level 10 is at 3705 and 3706.
    status.bytes[3685 + 2 * level] = static_cast<uint8_t>(v);
    status.bytes[3685 + 2 * level + 1] = static_cast<uint8_t>(v >> 8);
  };
  put_time(0, 60);
  put_time(10, 40000);
  put_time(255, 65535);
  SlkTable limits;
  // Every level gets 500 first, so the levels set below must come after this loop.
  for (size_t i = 0; i < 512; i += 2) {
    limits.bytes[i] = 0xF4;  // 500
    limits.bytes[i + 1] = 0x01;
  }
  limits.bytes[20] = 0x40;  // level 10: 40000 = 0x9C40, read as -25536
  limits.bytes[21] = 0x9C;
  limits.bytes[2 * 11] = 0x2C;  // level 11: 300
  limits.bytes[2 * 11 + 1] = 0x01;
  limits.bytes[2 * 255] = 0x00;  // level 255: -32768
  limits.bytes[2 * 255 + 1] = 0x80;

  const std::vector<std::string> lines = Lines(LimitsText(status, limits));
  ASSERT_EQ(lines.size(), 256u);
  struct Case {
    int level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0, "0 60 500"}, {1, "1 0 500"}, {10, "10 40000 -25536"}, {11, "11 0 300"}, {255, "255 65535 -32768"},
  };
  for (const Case& c : cases) EXPECT_EQ(lines[c.level], c.line);
  for (int level = 0; level < 256; ++level) {
    EXPECT_EQ(lines[level].substr(0, lines[level].find(' ')), std::to_string(level));
  }
}

}  // namespace
}  // namespace bront
