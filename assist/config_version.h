#pragma once
// The process-wide version configuration ("verct.dat" in the program
// folder), a packed data file. Only its folder, load and clear steps exist so
// far: the load checks the file, but no version record is taken from it, so
// the object stays empty and nothing reads a version from it.

#include <mutex>
#include <string>

namespace LM::assist {

class ConfigVersion {
 public:
  static constexpr const wchar_t* kFileName = L"verct.dat";

  // Created on first call, from any thread; lives until process exit.
  static ConfigVersion* GetInstance();

  ConfigVersion(const ConfigVersion&) = delete;
  ConfigVersion& operator=(const ConfigVersion&) = delete;

  void SetFolder(const std::wstring& folder);
  std::wstring GetFolder() const;

  // True when there was no file (an empty configuration, not an error) or it
  // reads; false when the file is there but damaged or empty.
  bool Load();
  // Drops the version records; there are none yet.
  void ClearVersions();
  size_t VersionCount() const { return 0; }

 private:
  ConfigVersion() = default;

  mutable std::mutex mutex_;
  std::wstring folder_;
};

}  // namespace LM::assist
