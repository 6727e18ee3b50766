#pragma once
// The least of the viewer's toolkit set-up that start-up needs (render
// factory, UI package 17, the footer tool bar's event), used until the full
// toolkit set-up and class registrations exist.

#include "platform/resource/resource_module.h"

namespace SOUI {
class IRenderFactory;
class SApplication;
}  // namespace SOUI

namespace LM {

// The toolkit's own render factory, one reference for the caller.
SOUI::IRenderFactory* CreateInterimRenderFactory();

// Fills `record` with package 17 and, when it holds bytes, hands them to the
// toolkit as its UI package. False, with a warning logged, when the package
// is missing or damaged: start-up goes on without layouts.
bool LoadInterimUiPackage(SOUI::SApplication* app, ResourceRecord* record);

// Adds the footer tool bar's event to the notify centre.
void RegisterInterimClasses(SOUI::SApplication* app);

}  // namespace LM
