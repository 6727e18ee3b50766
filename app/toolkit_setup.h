#pragma once
// The viewer's toolkit set-up steps, in the shapes start-up calls them: the
// render factory, the resource module record, the UI package (17) handed
// over by the resource module, and the extended skin package beside the
// program. UI thread only.
//
// Left out on Linux: the toolkit's component files (render, picture decoder,
// zip provider) are linked in rather than loaded, Qt decodes pictures, and
// the toolkit's system resources are built into it.

#include <functional>
#include <string>

#include "common/os_info.h"
#include "platform/resource/resource_module.h"
#include "platform/win/win_types.h"

class ProfileBase;

namespace SOUI {
class IRenderFactory;
class SApplication;
}  // namespace SOUI

namespace LM {

inline constexpr int kViewerUiPackage = 17;
inline constexpr const wchar_t* kUiPackageKey = L"uidef:xml_init";
inline constexpr const wchar_t* kProductTitle = L"Lumo图片查看器";
inline constexpr const wchar_t* kDamagedPackageFormat = L"资源损坏，请重新安装%s!";
inline constexpr const wchar_t* kDamagedPackageCaption = L"Error";
// Relative to the working folder, which start-up sets to the program folder.
inline constexpr const wchar_t* kExtendedSkinPackage = L"plugins\\extendedSkin.snk";
inline constexpr const wchar_t* kExtendedSkinList = L"LoadSkinXml";
// Config.ini, section "ProConfig": overrides the password the build gave.
inline constexpr const char* kExtendedSkinPasswordKey = "ExtendedSkinPassword";

// The toolkit's render factory, with one reference for the caller.
SOUI::IRenderFactory* CreateToolkitRenderFactory();

// Load flags for the resource module: exclusive data file and image
// resource (0x60) from Vista on, else DONT_RESOLVE_DLL_REFERENCES (1).
DWORD ResourceModuleLoadFlagsFor(OSKind kind);
DWORD GetResourceModuleLoadFlags();

// Makes the process's ResourceInstance record from the viewer library and
// the resource module it is linked with.
void LoadResourceLibrary();

// Shows a warning with text and caption. Start-up's box is modal.
using WarningBox = std::function<void(const std::wstring& text, const std::wstring& caption)>;
// Replaces the box (null restores the real one); returns the one it replaced.
WarningBox SetWarningBox(WarningBox box);

// Where UI packages come from: fills the record with package n.
using UiPackageSource = int (*)(int package, ResourceRecord* record);

// Fills `record` with package `package` (the viewer's 17 by default) and,
// when it holds bytes, makes it the toolkit's UI package under
// "uidef:xml_init", with string references resolved through the current
// language. An empty package (size 0 or less) or a damaged one shows the
// warning box (the viewer's names the product; a damaged one is logged too)
// and start-up goes on without layouts. The record keeps the bytes until ResRelease. True
// when the package was taken.
bool LoadUiPackage(SOUI::SApplication* app, ResourceRecord* record,
                   UiPackageSource source = &GetResource, int package = kViewerUiPackage);

// The extended skin package's password: Config.ini's value when it has one,
// else the build's setting.
std::string ExtendedSkinPassword(const ProfileBase* profile);

}  // namespace LM
