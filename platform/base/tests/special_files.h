#pragma once
// Files that are no regular files, made in a test folder, and a bounded run
// for code that must not block on them.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace lumo::test {

struct SpecialFile {
  std::string kind;
  std::filesystem::path path;
};

// A FIFO, a listening socket's name, a link to /dev/zero and a folder, in
// that order. The socket is left out when the folder's path is too long for
// a socket address; *socketFd keeps it bound until the caller closes it.
inline std::vector<SpecialFile> MakeSpecialFiles(const std::filesystem::path& folder,
                                                 int* socketFd) {
  std::vector<SpecialFile> files;
  const auto fifo = folder / "fifo.png";
  if (::mkfifo(fifo.c_str(), 0600) == 0) files.push_back({"fifo", fifo});
  *socketFd = -1;
  const auto socketPath = folder / "socket.png";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.native().size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd, 1) == 0) {
      *socketFd = fd;
      files.push_back({"socket", socketPath});
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  const auto zero = folder / "zero.png";
  std::error_code error;
  std::filesystem::create_symlink("/dev/zero", zero, error);
  if (!error) files.push_back({"link to /dev/zero", zero});
  const auto sub = folder / "folder.png";
  std::filesystem::create_directory(sub, error);
  if (!error) files.push_back({"folder", sub});
  return files;
}

// Runs work on a thread and waits for it at most bound. A run that is still
// blocked is released where possible (a writer opens the FIFO) and otherwise
// left behind, so a regression fails the test instead of hanging it.
inline bool FinishesWithin(const std::function<void()>& work, const std::filesystem::path& fifo,
                           std::chrono::seconds bound = std::chrono::seconds(20)) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(bound) == std::future_status::ready) {
    thread.join();
    return true;
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
    thread.join();
  } else {
    thread.detach();
  }
  return false;
}

}  // namespace lumo::test
