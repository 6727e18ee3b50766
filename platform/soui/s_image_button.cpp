/*
 * Adds an optional keyboard accelerator to an image button, and gives subclasses a helper that
 * draws a centred icon and label. SetAttribute owns the QShortcut built from "accel" and rewrites
 * the tooltip whenever the tip or the key changes, so the two attributes may arrive in either
 * order. The shortcut clicks the button through OnClick only while IsDisabled(TRUE) is false and
 * IsVisible(TRUE) is true. Skin and icon sizes are scaled by the window's percent scale.
 */
#include "platform/soui/s_image_button.h"

#include <QShortcut>

#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SImageButton::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  // This branch runs only when a key is already set: the base stores the tip first, then the key
  // text is appended, so "Open" with Ctrl+O gives "Open (Ctrl+O)".
  if (key == L"tip" && !accel_.isEmpty()) {
    HRESULT hr = SButton::SetAttribute(name, value, loading);
    setToolTip(ToQString(GetToolTipText() + L" (" + GetAccelText() + L")"));
    return hr;
  }
  if (key != L"accel") return SButton::SetAttribute(name, value, loading);
  // The old shortcut is dropped before the new text is parsed, so an empty value leaves no
  // shortcut and a plain tip.
  delete shortcut_;
  shortcut_ = nullptr;
  accel_ = QKeySequence(ToQString(TrimBlanks(value)), QKeySequence::PortableText);
  if (!accel_.isEmpty()) {
    shortcut_ = new QShortcut(accel_, this);
    shortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut_, &QShortcut::activated, this, [this] {
      if (!IsDisabled(TRUE) && IsVisible(TRUE)) OnClick();
    });
  }
  std::wstring tip = GetToolTipText();
  // Without a tip, the key text stands alone as the tooltip.
  setToolTip(ToQString(accel_.isEmpty() ? tip
                                        : (tip.empty() ? GetAccelText()
                                                       : tip + L" (" + GetAccelText() + L")")));
  return AfterAttribute(name, value, loading, S_FALSE);
}

std::wstring SImageButton::GetAccelText() const {
  return FromQString(accel_.toString(QKeySequence::NativeText));
}

void SImageButton::DrawIconAndText(SRenderTarget* rt, SSkinObjBase* icon, QPoint iconOffset,
                                   const std::wstring& text, QPoint textOffset) {
  const QRect r = GetWindowRect();
  if (icon) {
    // At scale 150 a 24x24 skin draws at 36x36; in a 100-wide rectangle its left edge is
    // (100-36)/2 = 32, plus the offset.
    const QSize size = icon->GetSkinSize() * GetScale() / 100;
    icon->Draw(rt,
               QRect(r.left() + (r.width() - size.width()) / 2 + iconOffset.x(),
                     r.top() + (r.height() - size.height()) / 2 + iconOffset.y(), size.width(),
                     size.height()),
               0);
  }
  if (!text.empty()) {
    const QSize size = rt->MeasureText(text);
    int top = r.top() + (r.height() - size.height()) / 2 + textOffset.y();
    if (GetState() & WndState_PushDown) ++top;
    rt->DrawText(text,
                 QRect(r.left() + (r.width() - size.width()) / 2 + textOffset.x(), top,
                       size.width(), size.height()),
                 GetStyle().GetTextAlign());
  }
}

QSize SImageButton::GetDesiredSize(int parentWidth, int parentHeight) {
  if (SSkinObjBase* skin = GetBkgndSkin()) {
    QSize size = skin->GetSkinSize();
    // A skin that reports an empty size falls back to the button's own sizing.
    if (!size.isEmpty()) return size * GetScale() / 100;
  }
  return SButton::GetDesiredSize(parentWidth, parentHeight);
}

}  // namespace SOUI
