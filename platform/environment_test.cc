/*
 * Checks how the value of BRONT_ENV becomes the four answers, which of its words are reported as
 * unknown, and how often a warning is printed. The first test changes the variable row by row and
 * asks all four questions each time, so the answers must follow it within one process. The warning
 * tests compare the captured standard error in full, so an extra or missing line fails them.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

using testing::ScopedEnv;

struct EnvCase {
  // No value stands for a variable that is not set, which differs from an empty one: unset gives
  // SHARE alone, empty gives nothing.
  std::optional<std::string> bront_env;
  bool desqview;
  bool windows;
  bool os2;
  bool share;
};

TEST(Environment, BrontEnvListsExactlyWhatIsPresent) {
  const EnvCase cases[] = {
      {std::nullopt, false, false, false, true},  // the host: SHARE only
      {"", false, false, false, false},           // plain DOS
      {"share", false, false, false, true},
      {"desqview", true, false, false, false},
      {"DESQview, Windows", true, true, false, false},
      {" os2 ,SHARE ", false, false, true, true},
      {"desqview,windows,os2,share", true, true, true, true},
      {",,windows,,", false, true, false, false},
      {"win dows", false, true, false, false},     // blanks are ignored
      {"windowsx,shar,dos", false, false, false, false},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.bront_env.value_or("(unset)"));
    ScopedEnv env("BRONT_ENV", c.bront_env);
    EXPECT_EQ(IsDesqviewPresent(), c.desqview);
    EXPECT_EQ(IsWindowsEnhanced(), c.windows);
    EXPECT_EQ(IsOs2Present(), c.os2);
    EXPECT_EQ(IsSharePresent(), c.share);
  }
}

TEST(Environment, WordsThatMeanNothingAreFound) {
  struct Case {
    std::string list;
    std::vector<std::string> unknown;
  };
  // An unknown word comes back without its inner blanks: "dos emu" is reported as "dosemu".
  const std::vector<Case> cases = {
      {"", {}},
      {"share", {}},
      {"DESQview, Win dows,OS2", {}},
      {",,share,,", {}},
      {"dosbox", {"dosbox"}},
      {"share,dosbox,dos emu", {"dosbox", "dosemu"}},
      {"windowsx,shar", {"windowsx", "shar"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownEnvironmentWords(c.list), c.unknown) << c.list;
}

TEST(Environment, AWarningIsSaidOncePerKey) {
  ::testing::internal::CaptureStderr();
  WarnOnce("test key 1", "first warning");
  // The key alone decides, so this new text under a used key must not appear.
  WarnOnce("test key 1", "first warning again");
  WarnOnce("test key 2", "second warning");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first warning\nsecond warning\n");
}

TEST(Environment, AnUnknownBrontEnvWordIsToldOnceAndLeftOut) {
  ScopedEnv env("BRONT_ENV", "dosbox,share,dosbox");
  ::testing::internal::CaptureStderr();
  // Two reads of a list that names dosbox twice must still give one message.
  EXPECT_TRUE(IsSharePresent());
  EXPECT_FALSE(IsWindowsEnhanced());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "BRONT_ENV: \"dosbox\" means nothing and is left out (the words are desqview, windows, os2 and share, "
            "comma-separated)\n");
}

}  // namespace
}  // namespace bront
