// A board in a temporary folder for end-to-end tests: the folder is drive C:
// (BRONT_DRIVE_C), files are placed by their DOS path below it.
#ifndef BRONT_TESTS_SUPPORT_TEST_BOARD_H_
#define BRONT_TESTS_SUPPORT_TEST_BOARD_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bront::test {

class TestBoard {
 public:
  TestBoard();
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  // Host folder of drive C:.
  const std::string& root() const { return root_; }
  // Host path of a path below C:\ written DOS-style ("TAG\STATUS.DAT") or host-style.
  std::string Host(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  // Writes the bytes, creating the folders on the way.
  void Write(std::string_view relative, std::string_view bytes) const;
  template <typename Record>
  void WriteRecords(std::string_view relative, const std::vector<Record>& records) const {
    std::string bytes;
    for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    Write(relative, bytes);
  }
  bool Exists(std::string_view relative) const;
  // The whole file; fails the test when it cannot be read.
  std::string Read(std::string_view relative) const;
  template <typename Record>
  Record ReadRecord(std::string_view relative, size_t n) const {
    Record r;
    std::string bytes = Read(relative);
    if ((n + 1) * r.bytes.size() <= bytes.size())
      std::copy_n(bytes.data() + n * r.bytes.size(), r.bytes.size(), reinterpret_cast<char*>(r.bytes.data()));
    return r;
  }

  // Environment for the programs: BRONT_DRIVE_C, a short retry pause.
  std::vector<std::string> Environment() const;

 private:
  std::string root_;
};

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_TEST_BOARD_H_
