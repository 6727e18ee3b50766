#pragma once
// The counting and interface lookup shared by objects that implement four
// stream interfaces. Each interface names its id (kId); id 0 is the first.

#include <atomic>
#include <cstdint>

#include "render/files/ref_counted.h"
#include "render/files/stream_interfaces.h"

namespace LM {

template <class I1, class I2, class I3, class I4>
class IUnknownImpl4 : public LMRefCounted, public I1, public I2, public I3, public I4 {
 public:
  HRESULT QueryInterface(int interfaceId, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (interfaceId == kFirstInterfaceId || interfaceId == I1::kId) {
      *out = static_cast<I1*>(this);
    } else if (interfaceId == I2::kId) {
      *out = static_cast<I2*>(this);
    } else if (interfaceId == I3::kId) {
      *out = static_cast<I3*>(this);
    } else if (interfaceId == I4::kId) {
      *out = static_cast<I4*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  long AddRef() override { return static_cast<long>(count_.fetch_add(1)); }

  long Release() override {
    const std::int32_t before = count_.fetch_sub(1);
    if (before == 1) delete this;
    return static_cast<long>(before - 1);
  }

 protected:
  IUnknownImpl4() = default;

 private:
  std::atomic<std::int32_t> count_{0};
};

}  // namespace LM
