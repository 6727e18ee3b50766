#include "platform/soui/s_link.h"

#include <QDesktopServices>

#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

SLink::UrlOpener& Opener() {
  static SLink::UrlOpener opener;
  return opener;
}

}  // namespace

SLink::SLink() { setCursor(Qt::PointingHandCursor); }

SLink::UrlOpener SLink::SetUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

QUrl SLink::OpenableUrl(const std::wstring& href) {
  QUrl url(ToQString(TrimBlanks(href)), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return {};
  // The address comes from layouts and settings; anything but a web or
  // mail address (a local file, a custom scheme handler) could start a
  // program, so it is not opened.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return url.path().isEmpty() ? QUrl() : url;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  return url.host().isEmpty() ? QUrl() : url;
}

HRESULT SLink::SetAttribute(const std::wstring& name, const std::wstring& value,
                            BOOL loading) {
  if (EqualsNoCase(name, L"href") || EqualsNoCase(name, L"url")) {
    href_ = value;
    return AfterAttribute(name, value, loading, S_FALSE);
  }
  return SStatic::SetAttribute(name, value, loading);
}

void SLink::OnLButtonUp(UINT flags, QPoint pt) {
  bool wasPushed = (GetState() & WndState_PushDown) != 0;
  SStatic::OnLButtonUp(flags, pt);
  if (!wasPushed || !GetWindowRect().contains(pt) || IsDisabled(TRUE)) return;
  // Opened before the command goes out: a handler may close the window.
  if (QUrl url = OpenableUrl(href_); !url.isEmpty()) {
    if (Opener()) Opener()(url);
    else QDesktopServices::openUrl(url);
  }
  FireCommand();
}

void SLink::DrawText(SRenderTarget* rt, const std::wstring& text, const QRect& rect,
                     UINT format) {
  if (!(GetState() & WndState_Hover)) {
    SStatic::DrawText(rt, text, rect, format);
    return;
  }
  QFont normal = rt->GetCurrentFont();
  QFont underlined = normal;
  underlined.setUnderline(true);
  rt->SelectFont(underlined);
  SStatic::DrawText(rt, text, rect, format);
  rt->SelectFont(normal);
}

}  // namespace SOUI
