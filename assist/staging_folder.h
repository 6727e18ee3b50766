#pragma once
// A private folder (mkdtemp, 0700) inside an add-on's target folder where
// downloads land and are unpacked under fixed names before anything replaces
// the installed files. Lying in the target's own file system, its results
// move into place by rename. It is removed with its contents when the object
// dies; nothing outside it is ever deleted.

#include <string>

namespace LM::assist {

class StagingFolder {
 public:
  // Makes the folder inside `parent`; ok() is false when it could not.
  explicit StagingFolder(const std::wstring& parent);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  // `name` inside the folder.
  std::wstring File(const std::wstring& name) const;

  // Removes staging folders in `parent` that a run ending
  // early left behind (older than an hour, so a run in another process is
  // left alone).
  static void RemoveStale(const std::wstring& parent);

 private:
  std::wstring path_;  // without a trailing separator
};

}  // namespace LM::assist
