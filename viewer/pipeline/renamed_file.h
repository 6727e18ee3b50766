#pragma once
// Following a file that another program renamed inside the watched folder:
// the file is known by its device and inode, which a rename keeps, so the
// one new name in the folder that carries them is where it went.

#include <cstdint>
#include <string>
#include <vector>

namespace LM {

struct FileKey {
  bool valid = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileKey&) const = default;

  // The file a path names now (links followed); not valid when none is there.
  static FileKey Of(const std::wstring& path);
};

// The first of `candidates` that is the file `key` (the same device and
// inode); empty when none is, or the key is not valid.
std::wstring FindRenamedFile(const FileKey& key, const std::vector<std::wstring>& candidates);

}  // namespace LM
