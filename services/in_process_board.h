// For tests of code that runs in this process: a temporary folder that is
// drive C: while the object lives (end-to-end tests of the programs use
// tests/support/test_board.h instead), with byte-level helpers to lay out a
// board's files and read them back.
#ifndef BRONT_SERVICES_IN_PROCESS_BOARD_H_
#define BRONT_SERVICES_IN_PROCESS_BOARD_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/testing_temp_folder.h"

namespace bront::testing {

class InProcessBoard {
 public:
  InProcessBoard() {
    DriveTable table;
    table.SetDrive('C', folder_.path());
    SetDrives(table);
  }
  ~InProcessBoard() { SetDrives(DriveTable::FromEnvironment()); }
  InProcessBoard(const InProcessBoard&) = delete;
  InProcessBoard& operator=(const InProcessBoard&) = delete;

  const std::string& path() const { return folder_.path(); }
  std::string Host(const std::string& relative) const { return folder_.Host(relative); }
  void MakeDir(const std::string& relative) const { folder_.MakeDir(relative); }
  void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    folder_.MakeFile(relative, std::string(bytes.begin(), bytes.end()));
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
  std::vector<uint8_t> ReadBytes(const std::string& relative) const {
    std::string text = folder_.ReadFile(relative);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

 private:
  TempFolder folder_;
};

}  // namespace bront::testing

#endif  // BRONT_SERVICES_IN_PROCESS_BOARD_H_
