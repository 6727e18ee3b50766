#pragma once
// The process-wide render device: one device for the whole process, created
// for the viewer's image window and shared by every image view.
//
// The device interface and its implementations arrive with the device image.
// Until then no device can be made, so CreateRenderDevice always fails and
// every picture is drawn through the GDI path, which is the system's own
// answer when neither device kind can be created.

#include "platform/win/win_types.h"

namespace LM {

class IRenderDevice;

// The device all views share; null while none exists. UI thread only.
IRenderDevice* ProcessRenderDevice();
// Replaces the shared device (null empties it after a device failure); the
// old one is not destroyed, as views may still hold textures made on it.
void SetProcessRenderDevice(IRenderDevice* device);
// A new device bound to the window, trying each device kind in turn; null
// when none can be made.
IRenderDevice* CreateRenderDevice(HWND window);

}  // namespace LM
