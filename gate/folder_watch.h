// Wakes the gate when a file is renamed into its folder (inotify). Where the
// file system gives no events (a network file system, no inotify) the gate
// still finds its requests by looking at the folder at short intervals.
#ifndef BRONT_GATE_FOLDER_WATCH_H_
#define BRONT_GATE_FOLDER_WATCH_H_

#include <string>

namespace bront {

class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Readable when something was renamed into the folder; -1 without events.
  int fd() const { return fd_; }
  // Reads the events away: the gate looks at the whole folder on each
  // wake-up instead of counting them.
  void Drain() const;

 private:
  int fd_ = -1;
};

}  // namespace bront

#endif  // BRONT_GATE_FOLDER_WATCH_H_
