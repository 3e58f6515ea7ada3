#include "check/gluster_settings.h"

#include <gtest/gtest.h>

namespace bront::check {
namespace {

using Args = std::vector<std::string>;

TEST(GlusterSettingsTest, TheCommandLineShowsWhichCacheSettingsAreMissing) {
  const Args good = {"--fopen-keep-cache=off", "--attribute-timeout=0", "--entry-timeout=0"};
  const Args all_missing = {"--fopen-keep-cache=off", "--attribute-timeout=0", "--entry-timeout=0"};
  const std::pair<Args, Args> cases[] = {
      // Debian's mount.glusterfs with no options: every setting at its default.
      {{"/usr/sbin/glusterfs", "--process-name", "fuse", "--volfile-server=h", "--volfile-id=/board", "/mnt/b"},
       all_missing},
      {{"/usr/sbin/glusterfs", "--fopen-keep-cache=off", "--attribute-timeout=0", "--entry-timeout=0",
        "--volfile-server=h", "--volfile-id=/board", "/mnt/b"},
       {}},
      // Values as separate arguments, and 0.0.
      {{"glusterfs", "--fopen-keep-cache", "no", "--attribute-timeout", "0.0", "--entry-timeout=0", "/mnt/b"}, {}},
      {{"glusterfs", "--attribute-timeout=0", "/mnt/b"}, {"--fopen-keep-cache=off", "--entry-timeout=0"}},
      {{"glusterfs", "--fopen-keep-cache=on", "--attribute-timeout=1", "--entry-timeout=0", "/mnt/b"},
       {"--fopen-keep-cache=off", "--attribute-timeout=0"}},
      // The last of two values counts.
      {{"glusterfs", "--entry-timeout=0", "--entry-timeout=2", "--fopen-keep-cache=off", "--attribute-timeout=0"},
       {"--entry-timeout=0"}},
      // The program's name and the mount point are no options.
      {{"--entry-timeout=0"}, all_missing},
  };
  for (const auto& [args, missing] : cases) {
    EXPECT_EQ(MissingGlusterCacheSettings(args), missing) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(std::string(kGlusterMountSettings), good[0] + " " + good[1] + " " + good[2]);
}

}  // namespace
}  // namespace bront::check
