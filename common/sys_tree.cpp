/*
 * Builds paths below a chosen root and reads small text records there: the first line of a kernel
 * attribute file, and one property of udev's record for a block device. Both reads are bounded,
 * one by a byte limit and the other by a line count.
 */
#include "common/sys_tree.h"

#include <fstream>

namespace LM {
namespace {

// Attribute files are a line or a page; udev records a few kilobytes.
constexpr std::streamsize kMaxAttributeBytes = 64 * 1024;

}  // namespace

// Trailing slashes on the root are dropped so that a root of "/" gives "/" + relative rather than
// "//" + relative.
std::string SysTreePath(const std::string& root, const std::string& relative) {
  std::string path = root;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + "/" + relative;
}

bool ReadSysAttribute(const std::string& path, std::string* line) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // At most kMaxAttributeBytes are read and a longer file is cut there; reaching the end early is
  // not an error, only bad() is.
  std::string text(static_cast<std::size_t>(kMaxAttributeBytes), '\0');
  file.read(text.data(), kMaxAttributeBytes);
  if (file.bad()) return false;
  text.resize(static_cast<std::size_t>(file.gcount()));
  *line = text.substr(0, text.find('\n'));
  return true;
}

std::string UdevBlockProperty(const std::string& root, const std::string& numbers,
                              const std::string& key) {
  // A value holding '/' would name a file outside run/udev/data, so it is refused; a missing
  // record just makes getline fail and gives empty.
  if (numbers.empty() || numbers.find('/') != std::string::npos) return {};
  std::ifstream file(SysTreePath(root, "run/udev/data/b" + numbers), std::ios::binary);
  const std::string prefix = "E:" + key + "=";
  std::string line;
  for (int lines = 0; lines < 4096 && std::getline(file, line); ++lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return {};
}

}  // namespace LM
