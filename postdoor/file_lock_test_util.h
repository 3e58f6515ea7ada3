// Another node's hold on a file, for tests: a whole-file write lock of an
// open file description (the kind dosemu2 and these programs take).
#ifndef BRONT_POSTDOOR_FILE_LOCK_TEST_UTIL_H_
#define BRONT_POSTDOOR_FILE_LOCK_TEST_UTIL_H_

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace bront::test {

// Held from construction until Release() or destruction; `type` F_RDLCK
// for a node that only reads the file.
class FileLock {
 public:
  explicit FileLock(const std::string& host_path, short type = F_WRLCK) {
    fd_ = open(host_path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace bront::test

#endif  // BRONT_POSTDOOR_FILE_LOCK_TEST_UTIL_H_
