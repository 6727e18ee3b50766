#pragma once
// Fetching the installer an update description names and checking it
// against the description's digest before anyone may start it.
//
// Each download gets a fresh private folder (mkdtemp, 0700) in the
// temporary folder and a new file "LumoImagebox_<version>.dat" (0600) in it;
// the file becomes executable (0700) only after its digest matched, and a
// mismatch deletes it with its folder. A file left by an earlier run is
// never reused or appended to.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "updater/update_description.h"

enum class DigestKind { kSha256, kMd5, kUnusable };

// 64 hex digits: SHA-256; 32: MD5 (weak, accepted because other
// descriptions of the system carry it); anything else cannot verify a file.
DigestKind DigestKindOf(const std::string& hash);

// The file's digest of that kind matches `hash` (hex, either case). The
// file is opened without following links and must be a regular file.
bool FileMatchesDigest(const std::string& path, const std::string& hash);

enum class InstallerFailure {
  kNone,
  kNotOverHttps,       // the description did not come over verified https
  kInvalidVersion,     // "ver" is not a valid version: no file name
  kUnverifiable,       // the digest is missing or malformed
  kNoLinuxInstaller,   // only an installer for another system is named
  kNoTempFolder,       // no private folder could be made
  kDownloadFailed,     // transfer failed, stalled or was cut
  kDownloadTimedOut,   // the transfer outlived its time bound
  kDigestMismatch,     // the file was deleted
  kCancelled,          // the wait was ended from outside
};

struct InstallerDownload {
  InstallerFailure failure = InstallerFailure::kNone;
  std::string path;    // the verified, executable installer (UTF-8)
  bool runnable = false;  // the description marks it as a Linux installer
};

// (total, now, state) as the download manager reports them.
using InstallerProgress = std::function<void(std::int32_t, std::int32_t, std::int32_t)>;

// Downloads and verifies the installer `record` names: the Linux
// installer ("linuxurl", "linuxhash") when both are given, else "appurl"
// and "hash", which are only shown, never started. Blocks until the
// download manager reports the end (state 1 or 2) or `cancel` is raised
// (checked at least every 200 ms).
InstallerDownload DownloadVerifiedInstaller(const UpdateDescription& record,
                                            bool description_over_https,
                                            const InstallerProgress& progress,
                                            const std::atomic<bool>* cancel = nullptr);

// Whether the installer `record` names could be fetched, verified and
// started here: a description over verified https with a valid version and
// a Linux installer with a usable digest. kNone when it could; otherwise
// the first reason it could not (kNotOverHttps, kInvalidVersion,
// kNoLinuxInstaller, kUnverifiable).
InstallerFailure InstallableHere(const UpdateDescription& record, bool description_over_https);

// A short English reason for the log.
const char* InstallerFailureText(InstallerFailure failure);
