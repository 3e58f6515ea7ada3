/*
 * Watches one folder through a non-blocking inotify descriptor, which turns readable when a file
 * is renamed into it.
 */
#include "gate/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace bront {

FolderWatch::FolderWatch(const std::string& folder) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::Drain() const {
  alignas(inotify_event) char buffer[4096];
  // An empty queue makes read fail with EAGAIN, ending the loop.
  while (fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace bront
