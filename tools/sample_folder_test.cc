/*
 * Exercises the folder check, the marker and the clean-up on real folders made through TestBoard,
 * and compares the planned path list with what reaches the disk. Walk supplies the disk's side of
 * that comparison in the marker's spelling, with '/' after folders. The refusal tests look for a
 * telling part of the message or just for any message, so the rest of the wording may change.
 */
#include "tools/sample_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_board.h"
#include "tools/sample_board.h"

namespace bront {
namespace {

namespace fs = std::filesystem;
using test::TestBoard;

std::vector<std::string> Walk(const std::string& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = entry.path().lexically_relative(root).generic_string();
    if (entry.is_directory()) relative += '/';
    paths.push_back(relative);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(SampleFolderTest, PlannedPathsAreWhatTheBoardWrites) {
  for (const SampleBoardOptions& options : {SampleBoardOptions{}, SampleBoardOptions{1, 0, 0, 1},
                                            SampleBoardOptions{4, 13, 2, 5}}) {
    TestBoard board;
    SampleBoardSummary summary;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board.root(), options, &summary, &error)) << error;
    std::vector<std::string> planned = SampleBoardPaths(options);
    // Compared before sorting, so the plan must match the summary's order too. Walk returns sorted
    // paths, which is why the plan is sorted for the second comparison.
    EXPECT_EQ(planned, summary.paths);
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(planned, Walk(board.root())) << options.file_areas << " areas";
  }
}

TEST(SampleFolderTest, MarkerListsWhatMayBeWrittenOver) {
  TestBoard board;
  std::string error;
  const std::vector<std::string> paths = {"TAG/", "TAG/USER.LST"};
  ASSERT_TRUE(WriteSampleMarker(board.root(), paths, &error)) << error;
  // The marker was written before this file existed: it takes the paths as given and does not look
  // for them on disk.
  board.Write("TAG/USER.LST", "x");
  std::vector<std::string> listed;
  EXPECT_EQ(CheckSampleFolder(board.root(), true, &listed), "");
  EXPECT_EQ(listed, paths);
  EXPECT_FALSE(fs::exists(board.Host("BRONTSMP.TXT.new")));
  EXPECT_NE(CheckSampleFolder(board.root(), false, &listed), "");

  // Listing "TAG/" does not cover what lies inside it; each file needs its own line in the marker.
  board.Write("TAG/STATUS.DAT", "y");
  EXPECT_NE(CheckSampleFolder(board.root(), true, &listed).find("TAG/STATUS.DAT"), std::string::npos);
}

TEST(SampleFolderTest, AFileIsNoFolder) {
  TestBoard board;
  board.Write("PLAIN", "x");
  std::vector<std::string> listed;
  EXPECT_NE(CheckSampleFolder(board.Host("PLAIN"), false, &listed).find("is not a folder"), std::string::npos);
  EXPECT_NE(CheckSampleFolder(board.Host("PLAIN"), true, &listed).find("is not a folder"), std::string::npos);
}

TEST(SampleFolderTest, LeftoversOfTheEarlierBoardGoOthersStay) {
  TestBoard board;
  board.Write("FILES/AREA0004/AREA0004.DIR", "old list");
  board.Write("FILES/AREA0005/KEPT.TXT", "not listed: stays, and so does its folder");
  board.Write("TAG/USER.LST", "kept");
  // The new list drops both areas. AREA0004 loses its listed file, is then empty and goes;
  // AREA0005 still holds the unlisted KEPT.TXT and stays.
  RemoveLeftovers(board.root(),
                  {"FILES/", "FILES/AREA0004/", "FILES/AREA0004/AREA0004.DIR", "FILES/AREA0005/", "TAG/",
                   "TAG/USER.LST"},
                  {"FILES/", "TAG/", "TAG/USER.LST"});
  EXPECT_FALSE(fs::exists(board.Host("FILES/AREA0004")));
  EXPECT_TRUE(fs::exists(board.Host("FILES/AREA0005/KEPT.TXT")));
  EXPECT_TRUE(fs::exists(board.Host("TAG/USER.LST")));
}

}  // namespace
}  // namespace bront
