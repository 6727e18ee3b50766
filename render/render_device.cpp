/*
 * Holds the device shared by the process in a file-local pointer, and CreateRenderDevice returns
 * null for any window.
 */
#include "render/render_device.h"

namespace LM {

namespace {

IRenderDevice* g_processDevice = nullptr;

}  // namespace

IRenderDevice* ProcessRenderDevice() { return g_processDevice; }

void SetProcessRenderDevice(IRenderDevice* device) { g_processDevice = device; }

IRenderDevice* CreateRenderDevice(HWND /*window*/) { return nullptr; }

}  // namespace LM
