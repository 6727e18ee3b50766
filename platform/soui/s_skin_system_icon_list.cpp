/*
 * Draws an icon from the shell's icon list, picked by the draw state and scaled to the rectangle.
 * The "flag" attribute decides whether a list is available and sets the size the skin reports.
 */
#include "platform/soui/s_skin_system_icon_list.h"

#include <QIcon>
#include <QPaintDevice>
#include <QPixmap>

#include "platform/soui/attr_values.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/shell_icons.h"

namespace SOUI {

HRESULT SSkinSystemIconList::SetAttribute(const std::wstring& name, const std::wstring& value,
                                          BOOL loading) {
  if (ToLowerAscii(name) != L"flag") return SSkinObjBase::SetAttribute(name, value, loading);
  QSize size;
  hasList_ = LM::GetShellIconListSize(IntFromString(value, -1), &size);
  // On a failed lookup the size from an earlier flag stays, but drawing stops because hasList_ is
  // false.
  if (hasList_) iconSize_ = size;
  return AfterAttribute(name, value, loading, hasList_ ? S_OK : S_FALSE);
}

void SSkinSystemIconList::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE) {
  // The icon is drawn opaque, whatever alpha the caller asks for.
  if (!hasList_) return;
  const QIcon icon = LM::GetShellIcon(state);
  if (icon.isNull()) return;
  QPainter* painter = rt->GetPainter();
  // The pixmap is asked for at the device's pixel ratio so it is not blurred on high-density
  // screens; with no painter or device the ratio is 1.
  const qreal ratio = painter && painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = icon.pixmap(rect.size(), ratio);
  if (pixmap.isNull()) return;
  rt->DrawBitmap(rect, pixmap.toImage(), QRect(QPoint(0, 0), pixmap.size()));
}

}  // namespace SOUI
