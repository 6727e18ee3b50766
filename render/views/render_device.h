#pragma once
// The process-wide render device: one device for the whole process, created
// for the viewer's image window and shared by every image view.
//
// Devices are tried in order of preference: OpenGL through Qt, then the
// software device. When neither can be made every picture is drawn through
// the GDI path.

#include <functional>
#include <vector>

#include "platform/win/win_types.h"

namespace LM {

class IRenderDevice;

// Makes a new device bound to the window, or null.
using RenderDeviceFactory = std::function<IRenderDevice*(HWND)>;

// The device all views share; null while none exists. UI thread only.
IRenderDevice* ProcessRenderDevice();
// Replaces the shared device (null empties it). The old one is not
// destroyed, as the viewer may still hold its pointer.
void SetProcessRenderDevice(IRenderDevice* device);
// Empties the shared device after a failure: its resources are released at
// once (so every later call on it fails cleanly) and the object is kept for
// the process's lifetime, as the viewer may still hold its pointer.
void GiveUpProcessRenderDevice();
// As the library closes (UI thread): the shared device is given up and every
// OpenGL context ends, with the rasteriser threads they started.
void EndRenderDevices();
// The factories in order of preference.
const std::vector<RenderDeviceFactory>& DefaultRenderDeviceFactories();
// A new device bound to the window, trying each factory in turn; null when
// none can be made.
IRenderDevice* CreateRenderDevice(HWND window);
IRenderDevice* CreateRenderDevice(HWND window, const std::vector<RenderDeviceFactory>& factories);

}  // namespace LM
