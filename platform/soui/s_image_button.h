#pragma once
// A button drawn by its state skin alone; its desired size is the skin's.
// "accel" gives it a key ("ctrl+o", "F5", ...): the key clicks it while its
// window is active, and the key's text follows its tip in brackets.

#include <QKeySequence>

#include "platform/soui/s_button.h"

class QShortcut;

namespace SOUI {

class SImageButton : public SButton {
  SOUI_CLASS_NAME(SImageButton, SButton, L"imgbtn")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  QSize GetDesiredSize(int parentWidth, int parentHeight) override;
  // The key as shown ("Ctrl+O"); empty without one.
  std::wstring GetAccelText() const;

 protected:
  // Draws `icon` (may be null) and `text` (may be empty) each centred in
  // the button, moved by their offsets; the text goes one pixel lower while
  // the button is pushed, as a pressed face does.
  void DrawIconAndText(SRenderTarget* rt, SSkinObjBase* icon, QPoint iconOffset,
                       const std::wstring& text, QPoint textOffset);

 private:
  QShortcut* shortcut_ = nullptr;
  QKeySequence accel_;
};

}  // namespace SOUI
