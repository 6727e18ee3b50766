#pragma once
// Offering the shown picture to the desktop's other applications: the
// applications registered for its type (the viewer left out), then an entry
// that opens a chooser of every application. Choosing one starts it on the
// picture, handed over as a file; nothing is written to the user's defaults.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/shell/app_registry.h"
#include "platform/win/win_types.h"

namespace LM {

class OpenWith {
 public:
  struct ProgramEntry {
    std::wstring name;     // display name
    std::wstring command;  // desktop-file id; for the chooser entry, the picture's path
    bool valid = false;    // offered and runnable
  };
  using ProgramList = std::vector<std::unique_ptr<ProgramEntry>>;

  // Picks an application among the type's and the others; the chosen id, or
  // empty when the user cancelled.
  using Chooser = std::function<std::string(HWND owner, const std::vector<win::shell::AppEntry>& for_type,
                                            const std::vector<win::shell::AppEntry>& others)>;

  // Appends the applications for the picture's type, then the chooser entry
  // (the "IDS_MAINAPP_CODE_OPENWAY" text, the picture's path). extension is
  // the picture's, dot included; it decides the type.
  static void CollectPrograms(const std::wstring& path, const std::wstring& extension, ProgramList& list);
  // The chooser entry's name in the current language.
  static std::wstring ChooserName();
  // Reading the list never changes the user's choices: this leaves both the
  // candidates and the desktop's defaults as they are.
  static void KeepOwnProgId(const std::wstring& extension, std::vector<std::wstring>& candidates);
  // Runs the first valid entry of that name, only that one: an application
  // starts on the picture (the list's last entry holds its path); the chooser
  // entry shows the chooser modally over the owner first. True when an
  // application was started. When one was asked to start, `launch` (if
  // given) receives how that went, its reason included; it stays as it was
  // when nothing was asked (no such entry, the chooser cancelled).
  static bool ShowOpenAsDialog(const std::wstring& name, const ProgramList& list, HWND owner,
                               win::shell::LaunchResult* launch = nullptr);

  // The chooser the chooser entry shows; the application installs its modal
  // dialog at start. Without one the chooser entry starts nothing.
  static void SetChooser(Chooser chooser);
};

}  // namespace LM
