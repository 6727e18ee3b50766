// A render library stand-in for the loader's tests: the two exports and a
// count of live factories, nothing more.

#include <atomic>

#include "render/lumoblit.h"

namespace {

// Each CountedFactory's constructor raises this and its destructor lowers it, so it counts
// factories made by CreateLumoblit that have not yet been passed to DestoryLumoblit.
std::atomic<int> g_liveFactories{0};

class CountedFactory final : public LM::ILumoblit {
 public:
  CountedFactory() { ++g_liveFactories; }
  ~CountedFactory() { --g_liveFactories; }
  LM::IImageView* CreateImageView(COLORREF) override { return nullptr; }
  LM::IRenderDevice* GetRenderDevice(HWND) override { return nullptr; }
  LM::IFreeImageConvert* CreateFreeImageConvert() override { return nullptr; }
  void Reserved3(DWORD) override {}
  void Reserved4(DWORD) override {}
  bool DrawImageFrame(LM::DrawingSurface*, RECT, int, int) override { return false; }
  void ClearRescaleCache() override {}
  bool RequestRescale(int, int, const std::wstring&) override { return true; }
};

}  // namespace

LUMOBLIT_EXPORT HRESULT CreateLumoblit(const LM::GUID* iid, LM::ILumoblit** out) {
  // The out pointer is checked first, so a null out gives E_INVALIDARG even when the iid is also
  // wrong.
  if (!out) return E_INVALIDARG;
  // A null or unmatched iid gives E_NOINTERFACE and leaves *out unwritten.
  if (!iid || !LM::IsEqualGUID(*iid, LM::IID_ILumoblit)) return E_NOINTERFACE;
  *out = new CountedFactory;
  return S_OK;
}

LUMOBLIT_EXPORT void DestoryLumoblit(LM::ILumoblit* factory) {
  // Casts back because CreateLumoblit here hands out only CountedFactory objects; the delete
  // lowers the live count.
  delete static_cast<CountedFactory*>(factory);
}

// For example, two creates and one destroy read as 1.
LUMOBLIT_EXPORT int FakeLumoblitLiveFactories() { return g_liveFactories.load(); }
