// Times the FILES.BBS conversion of one large TAG list file and prints the
// figures: the conversion is one buffered pass with one entry in memory, so
// its time grows with the list and its memory does not.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builder/file_areas.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/testing_temp_folder.h"

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::atol(argv[1]) : 1000000;
  bront::testing::TempFolder folder;
  bront::DriveTable table;
  table.SetDrive('C', folder.path());
  bront::SetDrives(table);

  {
    std::string record(147, '\0');
    const std::string name = "FILE0000.ZIP";
    const std::string description = "A description of a file, as long as uploaders like to make them.";
    record[0] = static_cast<char>(name.size());
    record.replace(1, name.size(), name);
    record[13] = static_cast<char>(description.size());
    record.replace(14, description.size(), description);
    std::FILE* out = std::fopen(folder.Host("BIG.DIR").c_str(), "wb");
    if (out == nullptr) return 1;
    for (long i = 0; i <= entries; ++i) std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
  }

  bront::DosFile list(147);
  bront::DosFile files_bbs(1);
  if (!list.Open("C:\\BIG.DIR", bront::file_mode::kReadOnlyDenyWrite) || !files_bbs.Create("C:\\FILES.BBS")) {
    std::fputs("cannot open the benchmark files\n", stderr);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const int error = bront::ConvertFileList(list, files_bbs);
  files_bbs.Close();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  list.Close();
  std::printf("entries %ld  error %d  seconds %.3f  entries/s %.0f\n", entries, error, seconds,
              seconds > 0 ? entries / seconds : 0.0);
  return error == 0 ? 0 : 1;
}
