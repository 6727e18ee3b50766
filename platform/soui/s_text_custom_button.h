#pragma once
// An image button that also draws an icon skin and a text, each centred in
// the button and moved by its own offsets: by default the icon sits 8 pixels
// above the centre and the text 18 pixels below it. The text drops one
// pixel while the button is pushed.
//
// Attributes: "icon" (skin name; redraws), "text" (string references
// resolve), "text_offset_x", "text_offset_y" (decimal or "0x" hex).

#include <string>

#include "platform/soui/s_image_button.h"

namespace SOUI {

class STextCustomButton : public SImageButton {
  SOUI_CLASS_NAME(STextCustomButton, SImageButton, L"textcustombutton")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  SSkinObjBase* GetIconSkin() const { return icon_.get(); }
  const std::wstring& GetText() const { return text_; }
  QPoint GetTextOffset() const { return {textX_, textY_}; }

 protected:
  void OnPaint(SRenderTarget* rt) override;
  // The text follows the language as the toolkit's own texts do.
  void OnLanguageChanged() override;

 private:
  SAutoRefPtr<SSkinObjBase> icon_;
  std::wstring rawText_;
  std::wstring text_;
  int iconX_ = 0;
  int iconY_ = -8;
  int textX_ = 0;
  int textY_ = 18;
};

}  // namespace SOUI
