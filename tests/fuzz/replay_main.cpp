// Runs the fuzz entry over every file of the folders (or files) named on the
// command line, once each, so a corpus replays as an ordinary test in builds
// without the fuzzing engine. A path that does not exist, or a run that finds
// no input at all, fails: an empty replay would pass whatever the parser does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

bool ReadAll(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path root(argv[i]);
    std::error_code error;
    if (fs::is_regular_file(root, error)) {
      inputs.push_back(root);
    } else if (fs::is_directory(root, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file(error)) inputs.push_back(entry.path());
      }
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  // A fixed order makes a failing run name the same input every time.
  std::sort(inputs.begin(), inputs.end());
  std::vector<std::uint8_t> bytes;
  for (const fs::path& input : inputs) {
    if (!ReadAll(input, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 2;
    }
    // Printed first so a crash leaves the culprit's name as the last line.
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    // A block of exactly the file's length lets the sanitizers see an
    // overrun by one byte.
    const std::size_t size = bytes.size();
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), size);
  }
  std::fprintf(stderr, "replay: %zu inputs\n", inputs.size());
  return 0;
}
