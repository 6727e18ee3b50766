/*
 * A QMenu subclass that lets single items carry their own disabled-text colour, stored as dynamic
 * properties on the QAction and applied while Qt builds each item's style option. It also frames
 * itself with the border skin named through CMenuWndHook: on show an image-frame skin's margins
 * become the content margins, and on paint the skin is drawn only over the band outside them.
 */
#include "platform/soui/s_menu_wnd.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_skin_pool_mgr.h"

namespace SOUI {
namespace {

SSkinObjBase* MenuBorderSkin() {
  std::wstring name = CMenuWndHook::GetBorderSkin();
  SSkinPoolMgr* pools = SSkinPoolMgr::getSingletonPtr();
  // Null when no skin name is set or no pool manager exists.
  return pools && !name.empty() ? pools->GetSkin(name, 100) : nullptr;
}

}  // namespace

SMenuWnd::SMenuWnd(QWidget* parent) : QMenu(parent) {}

namespace {
constexpr const char* kDisabledColor = "lmDisabledColor";
constexpr const char* kDisabledColorText = "lmDisabledColorText";
}  // namespace

void SMenuWnd::SetItemDisabledColor(QAction* action, COLORREF color, const std::wstring& text) {
  if (!action) return;
  action->setProperty(kDisabledColor, SRenderTarget::ToQColor(color));
  // The source text is kept beside the colour so it reads back exactly as set.
  action->setProperty(kDisabledColorText, QString::fromStdWString(text));
}

std::wstring SMenuWnd::ItemDisabledColorText(const QAction* action) {
  return action ? action->property(kDisabledColorText).toString().toStdWString() : std::wstring();
}

void SMenuWnd::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  // Enabled items and those without a colour of their own keep the menu palette's disabled colour.
  if (!action || action->isEnabled()) return;
  const QVariant color = action->property(kDisabledColor);
  if (!color.isValid()) return;
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    option->palette.setColor(QPalette::Disabled, role, color.value<QColor>());
}

void SMenuWnd::showEvent(QShowEvent* event) {
  // Only image-frame skins supply margins; other skins leave the margins unchanged.
  if (auto* frame = dynamic_cast<SSkinImgFrame*>(MenuBorderSkin()))
    setContentsMargins(frame->GetMargins());
  QMenu::showEvent(event);
}

void SMenuWnd::paintEvent(QPaintEvent* event) {
  QMenu::paintEvent(event);
  SSkinObjBase* skin = MenuBorderSkin();
  if (!skin) return;
  QPainter painter(this);
  // Only the border: the items stay as the menu drew them.
  QRegion border = QRegion(rect()).subtracted(QRegion(contentsRect()));
  // With no margins the border is a 1-pixel ring around the edge.
  if (border.isEmpty()) border = QRegion(rect()).subtracted(QRegion(rect().adjusted(1, 1, -1, -1)));
  painter.setClipRegion(border);
  SRenderTarget rt(&painter);
  skin->Draw(&rt, rect(), 0);
}

}  // namespace SOUI
