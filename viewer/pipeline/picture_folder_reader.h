#pragma once
// A folder read for the names of its pictures a part at a time, so that the
// first part can be read at once and the rest of a big folder on another
// thread. Used by one thread at a time.

#include <dirent.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "viewer/pipeline/name_patterns.h"

namespace LM {

class PictureFolderReader {
 public:
  PictureFolderReader(NamePatterns patterns, NameFilter filter);
  ~PictureFolderReader();
  PictureFolderReader(const PictureFolderReader&) = delete;
  PictureFolderReader& operator=(const PictureFolderReader&) = delete;

  // False when the folder cannot be read.
  bool Open(const std::wstring& folder);
  // Reads at most `limit` more entries (0: no limit), stopping early once
  // `stop` is set. True when the end of the folder was reached.
  bool Read(std::size_t limit, const std::atomic<bool>* stop = nullptr);
  // The names read so far, sorted by NaturalLess and each once; the reader
  // starts over empty.
  std::vector<std::wstring> TakeSortedNames();

 private:
  struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
  };

  NamePatterns patterns_;
  NameFilter filter_;
  std::unique_ptr<DIR, DirCloser> dir_;
  std::string folder_;  // native
  std::vector<std::wstring> names_;
};

}  // namespace LM
