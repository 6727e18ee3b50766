#pragma once
// The folder watch on Linux: inotify, with an eventfd to wake the waiter.

#include "platform/win/os/folder_watch.h"

namespace LM::win {

class InotifyFolderWatch : public IFolderWatch {
 public:
  // Use Open.
  InotifyFolderWatch(int inotifyFd, int wakeFd);
  ~InotifyFolderWatch() override;
  InotifyFolderWatch(const InotifyFolderWatch&) = delete;
  InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

  static FolderWatchOpen Open(const std::string& nativeFolder);

  FolderWatchWait Wait(std::uint32_t timeoutMs, std::vector<FolderChange>& changes) override;
  void Wake() override;

 private:
  int inotifyFd_;
  int wakeFd_;
};

}  // namespace LM::win
