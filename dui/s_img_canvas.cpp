/*
 * Loads a picture from a file path or from raw bytes into picture_ and paints it centred in the
 * client area at its own size. Both loaders fall back through LoadRegularFile to the default
 * picture in the program folder. They keep whatever results, even a null image, then ask for a
 * repaint. A null picture is painted by the plain window.
 */
#include "dui/s_img_canvas.h"

#include <climits>

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

QImage LoadRegularFile(const std::wstring& path) {
  if (path.empty() || !QFileInfo(ToQString(path)).isFile()) return {};
  return SApplication::LoadImageById(L"file:" + path);
}

}  // namespace

BOOL SImgCanvas::LoadFromFile(const std::wstring& path) {
  QImage picture = LoadRegularFile(path);
  if (picture.isNull()) picture = LoadRegularFile(ProgramFolder() + L"/ico/default.png");
  picture_ = picture;
  Invalidate();
  return TRUE;
}

BOOL SImgCanvas::LoadFromMemory(const void* data, size_t size) {
  QImage picture;
  if (data && size > 0 && size <= static_cast<size_t>(INT_MAX))
    picture.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size));
  // Empty or undecodable bytes go through LoadFromFile with an empty path, which goes straight to
  // the default picture.
  if (picture.isNull()) return LoadFromFile(std::wstring());
  picture_ = picture;
  Invalidate();
  return TRUE;
}

std::wstring SImgCanvas::ProgramFolder() const {
  return QCoreApplication::applicationDirPath().toStdWString();
}

void SImgCanvas::OnPaint(SRenderTarget* rt) {
  if (picture_.isNull()) {
    SWindow::OnPaint(rt);
    return;
  }
  const QRect client = GetClientRect();
  const QSize size = picture_.size();
  // A larger picture gives a negative offset: 200 wide in a 100-wide client gives dx = -50, so it
  // starts 50 left of the client and is cut evenly on both sides.
  const int dx = (client.width() - size.width()) / 2;
  const int dy = (client.height() - size.height()) / 2;
  const QRect box = client.adjusted(dx, dy, -dx, -dy);
  rt->DrawBitmap(QRect(box.topLeft(), size), picture_, QRect(QPoint(0, 0), size), 255);
}

}  // namespace SOUI
