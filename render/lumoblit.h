#pragma once
// The render library's entry: the factory interface and the two exports the
// viewer binds with dlsym after loading libLumoblit.so from the program
// folder. Everything after the factory goes through abstract interfaces whose
// objects the library creates and releases.

#include <string>

#include "platform/win/win_types.h"
#include "render/guid.h"
#include "platform/win/ui/render_types.h"
#include "render/views/drawing_surface.h"

namespace LM {

class IImageView;
class IRenderDevice;
class IFreeImageConvert;

// {8BE1D550-B44C-4ABB-93B3-F2C89EC9F658}
inline constexpr GUID IID_ILumoblit = {
    0x8BE1D550, 0xB44C, 0x4ABB, {0x93, 0xB3, 0xF2, 0xC8, 0x9E, 0xC9, 0xF6, 0x58}};

// Released only through DestoryLumoblit, hence no virtual destructor here.
class ILumoblit {
 public:
  // A new image view with that background colour; the caller deletes it.
  virtual IImageView* CreateImageView(COLORREF background) = 0;
  // Names the window as the target of the pre-scaler's repaint notices and
  // returns the process-wide render device, null until a view's frame that
  // draws through it has had it made.
  virtual IRenderDevice* GetRenderDevice(HWND window) = 0;
  // A new format converter, deleted by the caller; null when none can be made.
  virtual IFreeImageConvert* CreateFreeImageConvert() = 0;
  virtual void Reserved3(DWORD value) = 0;
  virtual void Reserved4(DWORD value) = 0;
  // The soft four-pixel frame around the rectangle on the surface's DC.
  virtual bool DrawImageFrame(DrawingSurface* surface, RECT rect, int unused1, int unused2) = 0;
  // Drops every pre-scaled level and pending job.
  virtual void ClearRescaleCache() = 0;
  // Queues a pre-scale job; always true.
  virtual bool RequestRescale(int level, int currentLevel, const std::wstring& path) = 0;

 protected:
  ~ILumoblit() = default;
};

}  // namespace LM

#define LUMOBLIT_EXPORT extern "C" __attribute__((visibility("default")))

// E_INVALIDARG for a null out pointer (nothing created), E_NOINTERFACE for
// another id (out untouched), else S_OK and a new factory in *out.
LUMOBLIT_EXPORT HRESULT CreateLumoblit(const LM::GUID* iid, LM::ILumoblit** out);
// Frees the factory; null does nothing. Destroying the last factory stops
// and joins the pre-scaler's worker, so the library may be unloaded next.
LUMOBLIT_EXPORT void DestoryLumoblit(LM::ILumoblit* factory);

// What the viewer looks up with dlsym.
using CreateLumoblitFn = HRESULT (*)(const LM::GUID*, LM::ILumoblit**);
using DestoryLumoblitFn = void (*)(LM::ILumoblit*);
