#pragma once
// Helpers of the tests that start child processes and look at what they left.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "common/native_path.h"

namespace lm_process_test {

// Children end on their own time; a generous bound only keeps a broken start
// from hanging the run.
inline bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::wstring Wide(const std::filesystem::path& path) {
  return LM::FromNativePath(path.string());
}

inline std::wstring Quoted(const std::filesystem::path& path) { return L"\"" + Wide(path) + L"\""; }

}  // namespace lm_process_test
