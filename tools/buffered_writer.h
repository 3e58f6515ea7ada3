// Writing a host file in large buffered pieces, for the sample board's long
// files (a hundred thousand users, a million list entries).
#ifndef BRONT_TOOLS_BUFFERED_WRITER_H_
#define BRONT_TOOLS_BUFFERED_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace bront {

class BufferedWriter {
 public:
  // Creates (or empties) the file; ok() tells whether that worked.
  explicit BufferedWriter(const std::string& host_path);
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  void Append(const uint8_t* data, size_t size);
  void Append(std::string_view bytes) { Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  template <typename Record>
  void AppendRecord(const Record& record) { Append(record.bytes.data(), record.bytes.size()); }
  // Writes what is buffered and closes; false when any write failed.
  bool Finish();
  bool ok() const { return ok_; }

 private:
  void Drain();

  std::ofstream out_;
  std::vector<uint8_t> buffer_;
  bool ok_ = false;
};

}  // namespace bront

#endif  // BRONT_TOOLS_BUFFERED_WRITER_H_
