/*
 * Gives a test its own drive C: as a temporary folder, made by the constructor and removed by the
 * destructor. MakeDir, Write, Exists and Read turn their path into a host path through Host, and
 * Environment names the same folder to the programs, so both sides meet the same files.
 */
#include "tests/support/test_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bront::test {
namespace fs = std::filesystem;

namespace {
// "TAG\STATUS.DAT" -> "TAG/STATUS.DAT"; a leading "C:\" or "\" is dropped.
std::string RelativeHostPart(std::string_view relative) {
  std::string s(relative);
  // The drive goes first, since only then does the slash behind it reach the front: C:\TAG\X
  // becomes \TAG\X, /TAG/X and at last TAG/X.
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  for (char& c : s)
    if (c == '\\') c = '/';
  while (!s.empty() && s[0] == '/') s.erase(0, 1);
  return s;
}
}  // namespace

TestBoard::TestBoard() {
  // mkdtemp puts the unique name over the six X in place, so the pattern must be a writable string
  // ending in them.
  std::string pattern = (fs::temp_directory_path() / "bront-board-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return;
  }
  root_ = made;
}

TestBoard::~TestBoard() {
  // root_ is empty when mkdtemp failed, and then there is nothing to remove.
  // BRONT_KEEP_TEST_BOARDS keeps the folder whatever its value.
  if (root_.empty() || std::getenv("BRONT_KEEP_TEST_BOARDS") != nullptr) return;
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TestBoard::Host(std::string_view relative) const {
  std::string part = RelativeHostPart(relative);
  return part.empty() ? root_ : root_ + "/" + part;
}

void TestBoard::MakeDir(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(Host(relative), ec);
  ASSERT_FALSE(ec) << ec.message();
}

void TestBoard::Write(std::string_view relative, std::string_view bytes) const {
  fs::path path = Host(relative);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool TestBoard::Exists(std::string_view relative) const { return fs::exists(Host(relative)); }

std::string TestBoard::Read(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << Host(relative);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TestBoard::Environment() const {
  return {"BRONT_DRIVE_C=" + root_, "BRONT_RETRY_PAUSE_MS=5"};
}

}  // namespace bront::test
