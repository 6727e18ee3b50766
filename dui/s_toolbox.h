#pragma once
// An image button with an icon centred in it and its own caption centred
// below (18 pixels under the middle, one lower while pushed). A listener
// set by code hears every press with the button's name before the button
// handles it as usual.
//
// Attributes: "icon" (skin name), "text" (string references resolve).

#include <string>

#include "platform/soui/s_image_button.h"

namespace SOUI {

class IToolboxListener {
 public:
  virtual void OnToolboxPressed(const std::wstring& name) = 0;

 protected:
  ~IToolboxListener() = default;
};

class SToolbox : public SImageButton {
  SOUI_CLASS_NAME(SToolbox, SImageButton, L"toolbox")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  // Not owned; null removes it.
  void SetListener(IToolboxListener* listener) { listener_ = listener; }
  const std::wstring& GetCaption() const { return caption_; }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLanguageChanged() override;

 private:
  SAutoRefPtr<SSkinObjBase> icon_;
  std::wstring rawCaption_;
  std::wstring caption_;
  QPoint iconOffset_{0, 0};
  QPoint captionOffset_{0, 18};
  IToolboxListener* listener_ = nullptr;
};

}  // namespace SOUI
