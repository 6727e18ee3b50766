#pragma once
// Brings the skin resource and the plug-in files of a rule file up to date.
//
// Nothing is replaced before it is proven: each download lands in a private
// staging folder inside the target folder, must match the rule's digest
// (the skin's package or archive against ZipFileHash, a plug-in's unpacked
// file against DLLFileHash), and only then moves into place by rename, so a
// failure at any step keeps what was installed. Installed files are plain
// data (0644): nothing is made executable, run or loaded here.

#include <atomic>
#include <map>
#include <string>

#include "assist/plugin_item.h"
#include "assist/skin_item.h"

namespace LM::assist {

enum class InstallOutcome {
  kInstalled,       // downloaded, checked and moved into place
  kCurrent,         // what is installed matches already; nothing fetched
  kRefused,         // the rule cannot be followed safely (name, digest, address, folder)
  kDownloadFailed,  // no complete https answer
  kDigestMismatch,  // the download or its unpacked file is not what the rule says
  kUnpackFailed,    // no usable archive, or it lacks the named file
  kReplaceFailed,   // staging or the final rename failed
  kCancelled,       // the stop flag was raised
};

// True for kInstalled and kCurrent.
bool Succeeded(InstallOutcome outcome);

class PluginInstaller {
 public:
  // `cancel` (may be null) must outlive the object.
  explicit PluginInstaller(const std::atomic<bool>* cancel);

  InstallOutcome InstallSkin(const SkinItem& skin) const;
  InstallOutcome InstallPlugin(const PluginItem& plugin) const;
  // Every plug-in in FileName order; true only when each one is installed
  // or current.
  bool InstallPlugins(const std::map<std::wstring, PluginItem>& plugins) const;

 private:
  InstallOutcome InstallSkinPackage(const SkinItem& skin, const std::wstring& folder) const;
  InstallOutcome InstallSkinFolder(const SkinItem& skin, const std::wstring& folder) const;
  InstallOutcome Download(const std::wstring& url, const std::wstring& path) const;
  // The skin's file downloaded to path and checked against its digest;
  // `what` names it in the log.
  InstallOutcome DownloadSkinFile(const SkinItem& skin, const std::wstring& path,
                                  const char* what) const;
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  const std::atomic<bool>* cancel_;
};

}  // namespace LM::assist
