#pragma once
// Static text shown as a link: a hand cursor, the style's per-state colours
// (hover from "colorTextHover"), underlined while hovered. A click fires the
// command event; when the link has an address ("href", or "url") it is also
// opened through the desktop, as a web or mail address only.

#include <functional>

#include <QUrl>

#include "platform/soui/s_static.h"

namespace SOUI {

class SLink : public SStatic {
  SOUI_CLASS_NAME(SLink, SStatic, L"link")
 public:
  using UrlOpener = std::function<bool(const QUrl&)>;

  SLink();
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;
  const std::wstring& GetHref() const { return href_; }

  // Replaces how addresses are opened (the desktop's handler by default;
  // null restores it). Returns the opener it replaced.
  static UrlOpener SetUrlOpener(UrlOpener opener);
  // The address as it would be opened; empty when it is not an absolute
  // http, https or mailto address.
  static QUrl OpenableUrl(const std::wstring& href);

 protected:
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                UINT format) override;

 private:
  std::wstring href_;
};

}  // namespace SOUI
