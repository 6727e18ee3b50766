#include "render/lumoblit_impl.h"

#include <mutex>
#include <new>

#include "common/address_space.h"
#include "render/output/copy_selection.h"
#include "render/output/error_message.h"
#include "render/views/frame_painter.h"
#include "render/output/free_image_converter.h"
#include "render/views/image_rescale_loader.h"
#include "render/views/image_view_facade.h"
#include "render/output/job_threads.h"
#include "render/views/render_device.h"
#include "render/views/library_messages.h"
#include "render/views/render_device.h"
#include "render/turns/rotation_commit_queue.h"

namespace LM {

namespace {

std::mutex g_factoriesMutex;
int g_liveFactories = 0;

}  // namespace

HRESULT CLumoblitImpl::Create(const GUID* iid, ILumoblit** out) {
  if (!out || !iid) return E_INVALIDARG;
  if (!IsEqualGUID(*iid, IID_ILumoblit)) return E_NOINTERFACE;
  std::lock_guard lock(g_factoriesMutex);
  auto* factory = new (std::nothrow) CLumoblitImpl;
  if (!factory) return E_OUTOFMEMORY;
  if (g_liveFactories++ == 0) {
    InstallLibraryMessageHandlers();
    // Before the decodes start their threads: address space under a limit
    // goes to pictures, not to per-thread malloc arenas.
    KeepMallocArenasFewUnderLimit();
  }
  *out = factory;
  return S_OK;
}

void CLumoblitImpl::Destroy(ILumoblit* factory) {
  if (!factory) return;
  std::lock_guard lock(g_factoriesMutex);
  delete static_cast<CLumoblitImpl*>(factory);
  if (--g_liveFactories == 0) {
    ImageRescaleLoader::Instance().Shutdown();
    // Print and save-as jobs finish before the library may be unloaded.
    JoinJobThreads();
    // So do committed turns: a write is finished, never cut.
    FinishRotationCommits();
    // The render device's contexts end, and the rasteriser threads with
    // them: the viewer's end waits for threads still running.
    EndRenderDevices();
    DropPendingJobErrors();
    // A copy still on the clipboard goes to a clipboard manager, and the
    // thread serving it ends.
    EndCopySelection();
    // Nothing may call into this library once it is unloaded.
    RemoveLibraryMessageHandlers();
  }
}

int CLumoblitImpl::LiveCount() {
  std::lock_guard lock(g_factoriesMutex);
  return g_liveFactories;
}

IImageView* CLumoblitImpl::CreateImageView(COLORREF background) {
  return new (std::nothrow) CImageView(background);
}

IRenderDevice* CLumoblitImpl::GetRenderDevice(HWND window) {
  // The device itself is made by the first frame that draws through it
  // (a view's zoom animation): a GL context on a software rasteriser costs
  // tens of megabytes a fitted picture never needs.
  if (window) ImageRescaleLoader::Instance().SetTargetWindow(window);
  return ProcessRenderDevice();
}

IFreeImageConvert* CLumoblitImpl::CreateFreeImageConvert() {
  return new (std::nothrow) CFreeImageConvert;
}

bool CLumoblitImpl::DrawImageFrame(DrawingSurface* surface, RECT rect, int, int) {
  return DrawFrameAround(surface, rect);
}

void CLumoblitImpl::ClearRescaleCache() { ImageRescaleLoader::Instance().Clear(); }

bool CLumoblitImpl::RequestRescale(int level, int currentLevel, const std::wstring& path) {
  ImageRescaleLoader::Instance().Request(level, currentLevel, path);
  return true;
}

}  // namespace LM
