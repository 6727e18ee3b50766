#pragma once
// The desktop's applications and which of them opens a file type: listing,
// default choices (the user's mimeapps.list) and starting one on a file.
// Applications are named by their desktop-file id ("name.desktop"); types
// are MIME types; text is UTF-8 and paths are the file system's bytes.

#include <functional>
#include <string>
#include <vector>

namespace LM::win::shell {

struct AppEntry {
  std::string id;    // desktop-file id
  std::string name;  // display name
};

// The MIME type the name's extension stands for, guessed from the name alone
// (the file is never opened); empty when the desktop knows no type for it.
std::string ContentTypeForName(const std::string& fileName);
// The type the desktop makes up for an extension it knows no type for.
std::string ExtensionContentType(const std::string& extensionWithoutDot);

// Whether the desktop knows the application. An entry written a moment ago
// shows up once the desktop noticed it: it is waited for, at most timeoutMs.
// An entry whose program does not exist is never known.
bool WaitForApplication(const std::string& desktopId, int timeoutMs);
// Makes the application the default for the type.
bool SetDefaultApplication(const std::string& desktopId, const std::string& contentType);
// The same for an extension without a known type (the desktop records a type
// of its own for it first).
bool SetDefaultApplicationForExtension(const std::string& desktopId, const std::string& extensionWithoutDot);
// The id of the type's default application; empty when there is none.
// Where no list names a default, the desktop picks any application that
// declares the type: that one is returned too.
std::string DefaultApplication(const std::string& contentType);
// For each type, the application a mimeapps.list names as its default: the
// first installed one, the lists read in the desktop's order (the user's
// configuration, the system's, then the applications folders, each with
// the current desktop's own list first). Empty where no list names one: an
// application that merely declares the type is no one's choice.
std::vector<std::string> ChosenDefaultApplications(const std::vector<std::string>& contentTypes);
// Takes the application out of the type's defaults and added associations
// in the user's mimeapps.list (under configFolder), leaving every other
// choice as it is. The desktop sees the change once it noticed the file.
bool RemoveDefaultApplication(const std::string& configFolder, const std::string& desktopId,
                              const std::string& contentType);

// Calls `changed` on the calling thread's event loop each time the desktop
// reports that its list of applications changed (an entry written, changed
// or removed): the lookups here see the change from then on. For the life
// of the process.
void WatchApplicationList(std::function<void()> changed);

// The applications that declare the type, the default first.
std::vector<AppEntry> ApplicationsForType(const std::string& contentType);
// Every application that is shown to the user.
std::vector<AppEntry> AllApplications();
// Why an application did not start on a file.
enum class LaunchFailure {
  kNone,
  kEmptyPath,           // no file to hand over
  kUnknownApplication,  // the desktop no longer knows the id (uninstalled)
  kProgramMissing,      // its program, or the interpreter a script names, is not there
  kNotPermitted,        // the system does not let it run
  kOther,               // any other refusal to start it
};

struct LaunchResult {
  LaunchFailure reason = LaunchFailure::kNone;
  // The application's display name (the id when the desktop has none).
  std::string program;
  // The desktop's own account of the failure (UTF-8); empty on success.
  std::string message;

  bool ok() const { return reason == LaunchFailure::kNone; }
  explicit operator bool() const { return ok(); }
};

// A short English name of the reason, for the log.
const char* LaunchFailureName(LaunchFailure reason);

// Starts the application on the file, handed over as a file object (never
// spliced into a command line); a failure keeps the desktop's reason.
LaunchResult LaunchApplication(const std::string& desktopId, const std::string& nativePath);

}  // namespace LM::win::shell
