/*
 * Carries out the install rules of PluginInstaller. Each install first checks what is already in
 * place against the rule's digest. It then creates a StagingFolder in the target folder, downloads
 * through HttpsFetch to a fixed name there, and checks the download or the file taken from it.
 * Only then is it renamed over the installed file or folder. Download turns fetch failures into
 * InstallOutcome values, and inside this file kInstalled from it means only that the file arrived.
 * Every step returns at its first failure, and the shared stop flag goes to each fetch and is
 * tested again between plug-ins.
 */
#include "assist/plugin_installer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "assist/https_fetch.h"
#include "assist/package_digest.h"
#include "assist/staging_folder.h"
#include "common/curl_setup.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/seven_zip_archive.h"
#include "common/seven_zip_package.h"
#include "common/string_conversion.h"
#include "platform/base/logging.h"

namespace LM::assist {
namespace {

namespace fs = std::filesystem;

// Fixed names inside the staging folder: nothing the server names becomes a
// path except a plug-in's checked FileName.
constexpr wchar_t kDownloadName[] = L"download";
constexpr wchar_t kUnpackedName[] = L"unpacked";
constexpr wchar_t kPreviousName[] = L"previous";

constexpr fs::perms kFileMode = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read;

fs::path Native(const std::wstring& path) { return fs::path(ToNativePath(path)); }

// symlink_status does not follow links, so a dangling link still counts as present and a link to a
// folder is not a folder for IsFolder. Any error reads as absent.
bool Exists(const std::wstring& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(Native(path), error));
}

bool IsFolder(const std::wstring& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(Native(path), error));
}

// file_size fails on a missing path or a folder, which reads as false, so an empty or absent
// download is refused before its digest is taken.
bool IsNonEmptyFile(const std::wstring& path) {
  std::error_code error;
  const auto size = fs::file_size(Native(path), error);
  return !error && size > 0;
}

// Renames over `target` after making the file world-readable plain data.
bool MoveFileInto(const std::wstring& staged, const std::wstring& target) {
  std::error_code error;
  // The mode is set while the file is still staged, so it appears at the target already 0644. A
  // failing permission change stops before the rename and leaves the old file.
  fs::permissions(Native(staged), kFileMode, fs::perm_options::replace, error);
  if (!error) fs::rename(Native(staged), Native(target), error);
  if (error) LOG(WARNING) << "Could not move " << staged << " to " << target << ": " << error.message();
  return !error;
}

// The address with a value that changes on every call, so no cache between
// here and the server answers with an old package.
std::wstring FreshAddress(const std::wstring& url) {
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  return url + (url.find(L'?') == std::wstring::npos ? L"?" : L"&") + std::to_wstring(ticks);
}

// An empty list passes, which is why InstallSkinFolder demands a non-empty list before it calls an
// existing skin current.
bool AllVerified(const std::wstring& folder, const SkinItem::VerifyList& files) {
  for (const auto& [name, digest] : files) {
    if (!FileMatchesDigest(CombinePath(folder, name), digest)) return false;
  }
  return true;
}

// Writes `entry` into the new file `path`.
bool WriteEntry(const C7zEntry& entry, const std::wstring& path) {
  // Mode "x" makes fopen fail when the file already exists, so a leftover file of that name is
  // never written over. Empty entry data writes nothing and still leaves an empty file.
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), "wbx");
  if (file == nullptr) return false;
  const bool written = entry.data.empty() ||
                       std::fwrite(entry.data.data(), 1, entry.data.size(), file) == entry.data.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool Succeeded(InstallOutcome outcome) {
  return outcome == InstallOutcome::kInstalled || outcome == InstallOutcome::kCurrent;
}

PluginInstaller::PluginInstaller(const std::atomic<bool>* cancel) : cancel_(cancel) {}

InstallOutcome PluginInstaller::Download(const std::wstring& url, const std::wstring& path) const {
  if (Cancelled()) return InstallOutcome::kCancelled;
  const FetchFailure failure = HttpsFetch(cancel_).ToFile(FreshAddress(url), path, kMaxHttpBodyBytes);
  // Only transfer, status and timeout failures fall through to the log line and kDownloadFailed.
  // The other failures map to their own outcomes without logging.
  switch (failure) {
    case FetchFailure::kNone:
      return InstallOutcome::kInstalled;
    case FetchFailure::kCancelled:
      return InstallOutcome::kCancelled;
    case FetchFailure::kNotHttps:
      return InstallOutcome::kRefused;
    case FetchFailure::kSetup:
      return InstallOutcome::kReplaceFailed;
    case FetchFailure::kTransfer:
    case FetchFailure::kStatus:
    case FetchFailure::kTimedOut:
      break;
  }
  LOG(WARNING) << "Download of " << url << " failed: " << FetchFailureText(failure);
  return InstallOutcome::kDownloadFailed;
}

InstallOutcome PluginInstaller::DownloadSkinFile(const SkinItem& skin, const std::wstring& path,
                                                 const char* what) const {
  const InstallOutcome fetched = Download(skin.Url, path);
  if (fetched != InstallOutcome::kInstalled) return fetched;
  if (!IsNonEmptyFile(path) || !FileMatchesDigest(path, skin.Hash)) {
    LOG(WARNING) << "Skin " << what << " from " << skin.Url << " does not match its digest";
    return InstallOutcome::kDigestMismatch;
  }
  return InstallOutcome::kInstalled;
}

InstallOutcome PluginInstaller::InstallSkin(const SkinItem& skin) const {
  const std::wstring folder = skin.Folders.GetPath();
  if (folder.empty()) return InstallOutcome::kRefused;
  StagingFolder::RemoveStale(folder);
  return skin.IsSkinFormZip ? InstallSkinPackage(skin, folder) : InstallSkinFolder(skin, folder);
}

InstallOutcome PluginInstaller::InstallSkinPackage(const SkinItem& skin,
                                                   const std::wstring& folder) const {
  // Checks run from cheapest to costliest. A malformed digest refuses, and a matching installed
  // package answers kCurrent with no fetch, even when the address is not https. Only after that is
  // the address checked.
  if (!IsMd5Digest(skin.Hash)) return InstallOutcome::kRefused;
  const std::wstring target = CombinePath(folder, kExtendedSkinFileName);
  if (FileMatchesDigest(target, skin.Hash)) return InstallOutcome::kCurrent;
  if (!HttpsFetch::IsHttpsUrl(skin.Url)) return InstallOutcome::kRefused;
  StagingFolder stage(folder);
  if (!stage.ok()) return InstallOutcome::kReplaceFailed;
  const std::wstring download = stage.File(kDownloadName);
  const InstallOutcome fetched = DownloadSkinFile(skin, download, "package");
  if (fetched != InstallOutcome::kInstalled) return fetched;
  return MoveFileInto(download, target) ? InstallOutcome::kInstalled : InstallOutcome::kReplaceFailed;
}

InstallOutcome PluginInstaller::InstallSkinFolder(const SkinItem& skin,
                                                  const std::wstring& folder) const {
  const std::wstring skin_folder = CombinePath(folder, kSkinFolderName);
  // An existing skin counts as current only when it is a real folder and a non-empty verify list
  // fully matches. With no list, the download is tried again.
  if (IsFolder(skin_folder) && !skin.VerifyFiles.empty() &&
      AllVerified(skin_folder, skin.VerifyFiles)) {
    return InstallOutcome::kCurrent;
  }
  if (!IsMd5Digest(skin.Hash) || !HttpsFetch::IsHttpsUrl(skin.Url)) return InstallOutcome::kRefused;
  StagingFolder stage(folder);
  if (!stage.ok()) return InstallOutcome::kReplaceFailed;
  const std::wstring download = stage.File(kDownloadName);
  const InstallOutcome fetched = DownloadSkinFile(skin, download, "archive");
  if (fetched != InstallOutcome::kInstalled) return fetched;
  const std::wstring unpacked = stage.File(kUnpackedName);
  C7zPackage package;
  // extracted carries the open result through, so ExtractAll runs only on a package that opened.
  bool extracted = package.OpenFile(download);
  // Opening clears the target, so it is set afterwards.
  package.SetTargetFolder(unpacked);
  extracted = extracted && package.ExtractAll();
  package.Close();
  if (!extracted) {
    LOG(WARNING) << "Skin archive from " << skin.Url << " could not be unpacked";
    return InstallOutcome::kUnpackFailed;
  }
  // A skin that would fail its own list next time is no better than the old.
  if (!AllVerified(unpacked, skin.VerifyFiles)) return InstallOutcome::kDigestMismatch;

  // The old skin steps aside into the staging folder (and goes with it), the
  // new one takes its name; a failed second step puts the old one back.
  const std::wstring previous = stage.File(kPreviousName);
  std::error_code error;
  // Example: with a skin installed, skin is renamed to previous and unpacked to skin. If the
  // second rename fails, previous is renamed back to skin, and an error from that restore is not
  // reported.
  const bool had_skin = Exists(skin_folder);
  if (had_skin) {
    fs::rename(Native(skin_folder), Native(previous), error);
    if (error) return InstallOutcome::kReplaceFailed;
  }
  fs::rename(Native(unpacked), Native(skin_folder), error);
  if (error) {
    LOG(WARNING) << "Could not put the new skin in place: " << error.message();
    std::error_code restore;
    if (had_skin) fs::rename(Native(previous), Native(skin_folder), restore);
    return InstallOutcome::kReplaceFailed;
  }
  return InstallOutcome::kInstalled;
}

InstallOutcome PluginInstaller::InstallPlugin(const PluginItem& plugin) const {
  const std::wstring folder = plugin.Folders.GetPath();
  // FileName must be plain before it is joined to the folder, since it is the only part of the
  // final path that comes from the server.
  if (!plugin.HasPlainFileName() || folder.empty() || !IsMd5Digest(plugin.Hash)) {
    LOG(WARNING) << "Plug-in rule for \"" << plugin.FileName << "\" skipped";
    return InstallOutcome::kRefused;
  }
  const std::wstring target = CombinePath(folder, plugin.FileName);
  // A matching installed file answers kCurrent before the address or any staging is touched.
  if (FileMatchesDigest(target, plugin.Hash)) return InstallOutcome::kCurrent;
  if (!HttpsFetch::IsHttpsUrl(plugin.Url)) return InstallOutcome::kRefused;
  StagingFolder::RemoveStale(folder);
  StagingFolder stage(folder);
  if (!stage.ok()) return InstallOutcome::kReplaceFailed;
  const std::wstring download = stage.File(kDownloadName);
  const InstallOutcome fetched = Download(plugin.Url, download);
  if (fetched != InstallOutcome::kInstalled) return fetched;

  // Only the file the rule names and checks is taken from the archive.
  const std::unique_ptr<C7zArchive> archive = C7zArchive::OpenFile(download);
  const C7zEntry* found = nullptr;
  if (archive) {
    // The first entry whose name equals FileName exactly, case included, is taken. An archive that
    // does not open leaves found null and ends as kUnpackFailed, like a missing entry.
    for (const C7zEntry& entry : archive->entries()) {
      if (entry.name == plugin.FileName) {
        found = &entry;
        break;
      }
    }
  }
  if (found == nullptr) {
    LOG(WARNING) << "Plug-in archive from " << plugin.Url << " holds no " << plugin.FileName;
    return InstallOutcome::kUnpackFailed;
  }
  const std::wstring unpacked = stage.File(kUnpackedName);
  if (!WriteEntry(*found, unpacked)) return InstallOutcome::kReplaceFailed;
  // The digest is taken of the written file, not of the downloaded archive.
  if (!FileMatchesDigest(unpacked, plugin.Hash)) {
    LOG(WARNING) << "Plug-in " << plugin.FileName << " does not match its digest";
    return InstallOutcome::kDigestMismatch;
  }
  return MoveFileInto(unpacked, target) ? InstallOutcome::kInstalled
                                        : InstallOutcome::kReplaceFailed;
}

// Succeeded is evaluated before "&& all", so every plug-in is still tried after one fails. The
// stop flag is checked before each plug-in, and a raised flag returns false at once.
bool PluginInstaller::InstallPlugins(const std::map<std::wstring, PluginItem>& plugins) const {
  bool all = true;
  for (const auto& [name, plugin] : plugins) {
    if (Cancelled()) return false;
    all = Succeeded(InstallPlugin(plugin)) && all;
  }
  return all;
}

}  // namespace LM::assist
