#pragma once
// Showing files in the desktop's file manager and asking the desktop about
// files. Paths are in the file system's own bytes.

#include <string>

namespace LM::win::shell {

// The file:// URI of an absolute path; empty when it cannot be made.
std::string FileUriOf(const std::string& nativePath);

// Asks the file manager on the session bus (org.freedesktop.FileManager1,
// ShowItems) to open the folder of `uri` with that item selected. Waits at
// most timeoutMs for the answer; false when there is no bus, no file
// manager, or no answer in time.
bool ShowItemInFileManager(const std::string& uri, int timeoutMs = 2000);
// Opens the URI with the desktop's default application for it (a folder in
// the file manager). No command line is built.
bool OpenWithDefaultApplication(const std::string& uri);

// A theme icon name for the file's type, from its name (and "folder" for a
// folder); never empty.
std::string IconNameForFile(const std::string& nativePath);

enum class UserDirectory { kDocuments, kMusic, kVideos, kTemplates, kDownloads };
// The folder from the user's XDG user-dirs settings; empty when none is set.
std::string UserDirectoryPath(UserDirectory which);

}  // namespace LM::win::shell
