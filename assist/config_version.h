#pragma once
// The process-wide version configuration: "verct.dat", a packed data file of
// XML (root "Main", its "Cfgver" and the version entries). The program
// folder's copy ships with the program; the daily refresh keeps a user copy
// in the data folder ($XDG_DATA_HOME/LumoImagebox/verct.dat), which a load
// prefers while it is valid. Every field is guarded by one mutex: the daily
// job refreshes on its own thread while the UI thread loads and clears.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace LM::assist {

enum class ConfigRefresh {
  kReplaced,
  kUnchanged,     // the download's Cfgver equals the loaded one
  kRefused,       // empty, too large, not a packed file, bad XML, no Main/Cfgver
  kWriteFailed,   // the user copy could not be replaced; the old one stays
};

class ConfigVersion {
 public:
  static constexpr const wchar_t* kFileName = L"verct.dat";
  static constexpr const char* kDownloadPath = "/update/picture.dat";

  // Created on first call, from any thread; lives until process exit.
  static ConfigVersion* GetInstance();

  ConfigVersion(const ConfigVersion&) = delete;
  ConfigVersion& operator=(const ConfigVersion&) = delete;

  // The program folder, set by the start-up before the first load.
  void SetFolder(const std::wstring& folder);
  std::wstring GetFolder() const;

  // Reads the user copy when it is valid (holds Main/Cfgver), else the
  // program folder's file, and replaces the entries with the file's. True
  // when there was no file (an empty configuration, not an error) or one was
  // read; false when the file is there but damaged: nothing changes then.
  bool Load();
  void ClearVersions();

  std::wstring GetCfgver() const;
  std::vector<std::wstring> GetVersions() const;
  size_t VersionCount() const;
  // The file the last load read; empty when none was found.
  std::wstring GetFilePath() const;

  // The refresh: downloads <UpdateServer>/update/picture.dat and applies
  // it. Nothing is asked without an UpdateServer. Raising `cancel` ends the
  // transfer. Returns true.
  bool Update(const std::atomic<bool>* cancel = nullptr);
  // Replaces the user copy by the downloaded bytes (and loads it) when they
  // hold a Cfgver other than the loaded one.
  ConfigRefresh ApplyDownload(const std::uint8_t* bytes, std::size_t count);
  // False for bytes that are empty, over 4 MiB, no packed data file, no
  // bounded XML or without Main/Cfgver.
  bool ReadDownloadedCfgver(const std::uint8_t* bytes, std::size_t count, std::wstring* out) const;
  // Writes the user copy through a temporary file and one rename; on failure
  // the old copy stays.
  bool ReplaceFile(const std::uint8_t* bytes, std::size_t count) const;

  // $XDG_DATA_HOME/LumoImagebox/verct.dat; empty when there is no home.
  static std::wstring UserCopyPath();

 private:
  ConfigVersion() = default;

  mutable std::mutex mutex_;
  std::wstring folder_;
  std::vector<std::wstring> versions_;
  std::wstring cfgver_;
  std::wstring file_path_;
};

}  // namespace LM::assist
