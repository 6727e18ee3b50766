#pragma once
// Runs one of the picture programs (the viewer's road, the decode helper,
// Lumopeek) in a child process under an address-space limit and a time
// bound, and tells how it ended, what it printed and what it took; reads
// the decode helper's output back as a picture.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

namespace lumo::test {

struct ChildRun {
  int code = -1;  // -1: killed at the bound or ended by a signal
  bool killedAtBound = false;
  long peakKb = 0;
  std::chrono::milliseconds took{0};
  // Processor time the child used (user and system): what a busy machine
  // does not stretch, unlike `took`.
  std::chrono::milliseconds cpu{0};
  std::string out;
  std::string err;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs args with the soft address-space limit set (so the decode helper may
// set its own), standard input from `input` (none: /dev/null).
inline ChildRun RunLimited(const std::vector<std::string>& args, const std::filesystem::path& input,
                           const std::filesystem::path& scratch, std::chrono::milliseconds bound,
                           std::uint64_t addressSpace) {
  using namespace std::chrono_literals;
  const std::filesystem::path out = scratch / "out.txt", err = scratch / "err.txt";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = addressSpace;
    ::setrlimit(RLIMIT_AS, &limit);
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > bound) {
      run.killedAtBound = true;
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKb = usage.ru_maxrss;
  run.cpu = std::chrono::milliseconds(
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

// How the child ended and all it printed, for a failure's message: a child
// killed at its bound tells where it was stuck only by what it wrote.
inline std::string Told(const ChildRun& run) {
  std::ostringstream text;
  if (run.killedAtBound) text << "killed at its bound";
  else if (run.code < 0) text << "ended by a signal";
  else text << "exit code " << run.code;
  text << " after " << run.took.count() << " ms\n--- its output:\n"
       << run.out << "\n--- its errors:\n" << run.err;
  return text.str();
}

// The decode helper's output: its header, then 32-bit BGRA rows bottom first.
inline QImage HelperPicture(const std::string& out) {
  std::uint32_t head[4] = {};
  if (out.size() < sizeof head) return {};
  std::memcpy(head, out.data(), sizeof head);
  const std::uint32_t width = head[1], height = head[2];
  if (width == 0 || height == 0 || width > 4096 || height > 4096 ||
      out.size() != sizeof head + std::size_t{width} * height * 4) {
    return {};
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(height - 1 - y)), out.data() + sizeof head + std::size_t{y} * width * 4,
                std::size_t{width} * 4);
  }
  return image;
}

}  // namespace lumo::test
