/*
 * Holds the one process-wide render device in a plain global, and builds new devices by asking
 * each factory in turn. A device that is given up has its resources released through Destroy and
 * is then parked in a list that is never freed, so pointers the viewer still holds keep pointing
 * at a live object.
 */
#include "render/views/render_device.h"

#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/dxrender/render_device.h"
#include "render/dxrender/software_device.h"

namespace LM {

namespace {

IRenderDevice* g_processDevice = nullptr;

// Devices given up after a failure: released, never deleted.
std::vector<IRenderDevice*>& RetiredDevices() {
  // Allocated and never deleted, so the list and the devices in it outlive static destruction.
  static auto* retired = new std::vector<IRenderDevice*>;
  return *retired;
}

}  // namespace

IRenderDevice* ProcessRenderDevice() { return g_processDevice; }

void SetProcessRenderDevice(IRenderDevice* device) { g_processDevice = device; }

void GiveUpProcessRenderDevice() {
  IRenderDevice* device = g_processDevice;
  g_processDevice = nullptr;
  if (!device) return;
  device->Destroy();
  RetiredDevices().push_back(device);
}

void EndRenderDevices() {
  GiveUpProcessRenderDevice();
  COpenGLContext::EndAll();
}

const std::vector<RenderDeviceFactory>& DefaultRenderDeviceFactories() {
  static const std::vector<RenderDeviceFactory> factories{CreateOpenGLDevice,
                                                          CreateSoftwareDevice};
  return factories;
}

IRenderDevice* CreateRenderDevice(HWND window) {
  return CreateRenderDevice(window, DefaultRenderDeviceFactories());
}

IRenderDevice* CreateRenderDevice(HWND window, const std::vector<RenderDeviceFactory>& factories) {
  for (const RenderDeviceFactory& factory : factories) {
    // Empty std::function entries are skipped; the first factory that returns a device wins, so
    // list order is preference order.
    if (!factory) continue;
    if (IRenderDevice* device = factory(window)) return device;
  }
  return nullptr;
}

}  // namespace LM
