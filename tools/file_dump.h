// brontdump's work: each file's records, field by field, as text or JSON.
#ifndef BRONT_TOOLS_FILE_DUMP_H_
#define BRONT_TOOLS_FILE_DUMP_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bront {

struct DumpOptions {
  std::string as_type;            // empty: the kind of file follows from its name
  std::optional<int64_t> record;  // only this record
  bool json = false;
  bool show_passwords = false;
};

inline constexpr int kDumpProblemExitCode = 2;

// Shows every file (host paths) on `out`; what is wrong with one goes to
// `err` (and into its JSON). Returns 0, or kDumpProblemExitCode when any file
// was missing, unknown, short or damaged, or lacked the record asked for.
int DumpFiles(const std::vector<std::string>& host_paths, const DumpOptions& options, std::ostream& out,
              std::ostream& err);

}  // namespace bront

#endif  // BRONT_TOOLS_FILE_DUMP_H_
