#pragma once
// The render library's factory. It holds no state: every object shares the
// module-wide render device and pre-scaler. The library counts the live
// factories; destroying the last one stops and joins the pre-scaler's worker,
// so the host may unload the library right after its last DestoryLumoblit.

#include "render/lumoblit.h"

namespace LM {

class CLumoblitImpl final : public ILumoblit {
 public:
  IImageView* CreateImageView(COLORREF background) override;
  IRenderDevice* GetRenderDevice(HWND window) override;
  IFreeImageConvert* CreateFreeImageConvert() override;
  void Reserved3(DWORD) override {}
  void Reserved4(DWORD) override {}
  bool DrawImageFrame(DrawingSurface* surface, RECT rect, int, int) override;
  void ClearRescaleCache() override;
  bool RequestRescale(int level, int currentLevel, const std::wstring& path) override;

  // The exports' behaviour; library_entry.cpp only forwards to these.
  static HRESULT Create(const GUID* iid, ILumoblit** out);
  static void Destroy(ILumoblit* factory);
  static int LiveCount();

 private:
  CLumoblitImpl() = default;
  ~CLumoblitImpl() = default;
};

}  // namespace LM
