/*
 * Gathers small appends in a block of 1 MiB and passes it to the file when the next piece would
 * not fit. A failed open or write clears ok_ for good, and later appends are dropped. Finish must
 * be called, since destruction alone does not write what is still buffered.
 */
#include "tools/buffered_writer.h"

#include <cstring>

namespace bront {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
}  // namespace

BufferedWriter::BufferedWriter(const std::string& host_path)
    : out_(host_path, std::ios::binary | std::ios::trunc) {
  ok_ = out_.is_open();
  buffer_.reserve(kBufferSize);
}

void BufferedWriter::Append(const uint8_t* data, size_t size) {
  if (!ok_) return;
  // Draining also comes before the direct write below, so that a piece of a whole block or more
  // keeps its place behind the bytes appended earlier.
  if (buffer_.size() + size > kBufferSize) Drain();
  if (size >= kBufferSize) {
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    ok_ = out_.good();
    return;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

void BufferedWriter::Drain() {
  if (ok_ && !buffer_.empty()) {
    out_.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    ok_ = out_.good();
  }
  buffer_.clear();
}

bool BufferedWriter::Finish() {
  Drain();
  if (out_.is_open()) {
    out_.close();
    if (out_.fail()) ok_ = false;
  }
  return ok_;
}

}  // namespace bront
