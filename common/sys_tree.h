#pragma once
// Reading the kernel's and udev's descriptions of devices below a root
// folder: "/" on a running system, a folder of files in tests.

#include <string>

namespace LM {

// `relative` below `root`.
std::string SysTreePath(const std::string& root, const std::string& relative);

// The first line of a small attribute file, without its line break; false
// when the file cannot be read.
bool ReadSysAttribute(const std::string& path, std::string* line);

// A property "E:KEY=value" of udev's record of the block device numbered
// `numbers` ("8:0"); empty when there is none.
std::string UdevBlockProperty(const std::string& root, const std::string& numbers,
                              const std::string& key);

}  // namespace LM
