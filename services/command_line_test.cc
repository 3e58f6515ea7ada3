/*
 * Runs a table of argument lists through the first-parameter check; nothing is printed.
 */
#include "services/command_line.h"

#include <gtest/gtest.h>

namespace bront {
namespace {

TEST(CommandLineTest, OnlyAFirstParameterLikeAnOptionIsASlip) {
  using Args = std::vector<std::string>;
  // The empty list must give false without reading args[0]; "--" alone has the prefix and is
  // neither known option.
  const std::pair<Args, bool> cases[] = {
      {{}, false},
      {{"C:\\TAG\\"}, false},
      {{"--help"}, false},
      {{"--version"}, false},
      {{"--hlep", "C:\\TAG\\"}, true},
      {{"--verison"}, true},
      {{"--"}, true},
      {{"-x"}, false},  // one dash: a folder may start so
      {{"C:\\TAG\\", "--hlep"}, false},
  };
  for (const auto& [args, slip] : cases) {
    EXPECT_EQ(FirstParameterIsUnknownOption(args), slip) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace bront
