// brontdump's decoding of arbitrary file bytes, for every kind of file it
// knows, as text and as JSON. The text must be safe for a terminal (no
// control byte but the line end) and the JSON must parse.
//
// Input: the kind (an index into the layouts), flags, a record number, then
// the file's bytes. Flags: 1 JSON, 2 show passwords, 4 only the record
// numbered by the third byte (signed), 8 the kind follows from the file's
// name instead of --as, 16 the same file named twice, 32 the file's name is
// given too: a length byte and that many bytes, any byte but '/' and NUL
// (which become '_'), before the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.h"
#include "tools/dump_tables.h"
#include "tools/file_dump.h"

namespace bront {
namespace {

namespace fs = std::filesystem;

// One folder for this process's files, made at the first input.
const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("bront-dump-fuzz-" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

// The name a board gives a file of this kind.
std::string FileNameFor(const RecordLayout& layout) {
  if (layout.type == "DIR") return "AREA0001.DIR";
  return std::string(layout.type);
}

// A host file name from fuzz bytes: control bytes and bytes that are not
// UTF-8 stay, since board folders can hold such names.
std::string FuzzedFileName(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

bool TerminalSafe(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
  }
  return true;
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  FuzzInput input(data, size);
  const auto layouts = AllLayouts();
  const RecordLayout& layout = layouts[input.Byte() % layouts.size()];
  const uint8_t flags = input.Byte();
  const auto record = static_cast<int8_t>(input.Byte());
  std::string file_name = FileNameFor(layout);
  if (flags & 32) file_name = FuzzedFileName(input.Text(input.Byte()));
  const std::string bytes = input.Rest();

  const fs::path path = WorkFolder() / file_name;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  DumpOptions options;
  options.json = flags & 1;
  options.show_passwords = flags & 2;
  if (flags & 4) options.record = record;
  if ((flags & 8) == 0) options.as_type = std::string(layout.type);
  std::vector<std::string> paths{path.string()};
  if (flags & 16) paths.push_back(path.string());

  std::ostringstream out, err;
  const int code = DumpFiles(paths, options, out, err);
  FUZZ_CHECK(code == 0 || code == kDumpProblemExitCode);
  FUZZ_CHECK(TerminalSafe(err.str()));
  if (options.json) {
    FUZZ_CHECK(nlohmann::json::accept(out.str()));
  } else {
    FUZZ_CHECK(TerminalSafe(out.str()));
  }
  fs::remove(path);
  return 0;
}
