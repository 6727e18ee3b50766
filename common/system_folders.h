#pragma once
// The user's and the system's folders, and temporary files.
//
// Where the Windows folders land here (every folder returned ends with "/"):
// - local application data: $XDG_DATA_HOME, else ~/.local/share;
// - configuration: $XDG_CONFIG_HOME, else ~/.config;
// - desktop and pictures: XDG_DESKTOP_DIR and XDG_PICTURES_DIR of the XDG
//   user-dirs file, else ~/Desktop and ~/Pictures;
// - temporary folder: the override set by SetTempFolder, else $TMPDIR, else
//   /tmp.
// XDG variables that hold a relative path are ignored, as the XDG rules say.
// The 8.3 short form does not exist; the long path is used as it is.

#include <string>

namespace LM {

enum class KnownFolder {
  kHome,
  kLocalAppData,
  kConfig,
  kDesktop,
  kPictures,
  kTemp,
};

// Empty when the folder cannot be worked out (no home).
std::wstring GetKnownFolder(KnownFolder which);

// The local application-data folder; empty when unknown. Always true.
bool GetLocalAppDataShortPath(std::wstring& out);
// The folder `name` under the local application data, created (parents
// included, private to the user) when missing; empty when there is no home.
// Always true.
bool GetUserDataFolder(const std::wstring& name, std::wstring& out);
// Makes the folder and its missing parents; the ones made here are private
// to the user, as XDG asks of the folders it creates.
void CreatePrivateFolders(const std::wstring& folder);

bool GetTempFolder(std::wstring& out);
std::wstring GetTempFolder();
// Makes `path` the temporary folder once a test file could be created in it;
// an empty path goes back to the system's. False when the test failed (the
// folder in use stays as it was).
bool SetTempFolder(const std::wstring& path);
// Creates a new empty file, private to the user, named prefix + random
// characters + ".tmp" in `folder`. A prefix holding a separator is refused.
bool GetTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& out);

}  // namespace LM
