/*
 * Tells and sets whether the viewer is the desktop's default for its pictures, working from
 * FileAssoc's extension list.
 */
#include "formats/default_viewer.h"

#include <algorithm>
#include <vector>

#include "platform/win/shell/app_registry.h"

namespace LM {

bool IsDefaultPictureViewer() {
  std::vector<std::string> types;
  for (const wchar_t* extension : FileAssoc::ExtensionList) {
    const std::string type = FileAssoc::ContentTypeFor(extension);
    // Extensions that share a type cause only one question to the desktop for that type.
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  }
  const std::vector<std::string> chosen = win::shell::ChosenDefaultApplications(types);
  // One type whose chosen default is the viewer's entry is enough.
  return std::find(chosen.begin(), chosen.end(), FileAssoc::kDesktopId) != chosen.end();
}

void SetDefaultPictureViewer(bool makeDefault, const std::wstring& programFolder,
                             const FileAssoc::Texts& texts) {
  if (makeDefault) {
    FileAssoc(programFolder, texts).AssociateAll();
    return;
  }
  // Clearing runs on the caller's thread and leaves the entry file written.
  for (const wchar_t* extension : FileAssoc::ExtensionList) FileAssoc::ClearClassKeys(extension);
}

}  // namespace LM
