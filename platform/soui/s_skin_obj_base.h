#pragma once
// A skin draws one of its states into a rectangle. Skins are reference
// counted; pools and the windows using them each hold a reference.

#include <string>

#include <QRect>
#include <QSize>

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_object.h"
#include "platform/soui/s_render_target.h"

namespace SOUI {

// The count comes first so the object and its counted part share an address.
class SSkinObjBase : public TObjRefImpl<IObjRef>, public SObject {
  SOUI_CLASS_NAME(SSkinObjBase, SObject, L"skinobjbase")
 public:
  static int GetClassType() { return Skin; }
  int GetObjectType() const override { return Skin; }

  std::wstring GetName() const override { return name_; }
  // The size of one state at 100 % scale; 0 x 0 when the skin has none.
  virtual QSize GetSkinSize() const { return {}; }
  virtual int GetStates() const { return 1; }
  int GetScale() const { return scale_; }

  // `alpha` multiplies the skin's own "alpha".
  void Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha = 255);

  // Tints the skin with the hue of `color` (0: back to its own colours).
  // Skins without pictures ignore it.
  virtual void OnColorize(COLORREF color) { (void)color; }

  // "name", "alpha" (0-255) and "scale" (percent).
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  virtual void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha);

 private:
  std::wstring name_;
  BYTE alpha_ = 255;
  int scale_ = 100;
};

}  // namespace SOUI
