/*
 * Registers the up and down spin-arrow skins in the built-in pool and draws them as a face colour
 * chosen by state with a filled triangle on top.
 */
#include "dui/s_skin_spin_arrow.h"

#include <QPainterPath>

#include "platform/soui/s_application.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/s_skin_pool.h"

namespace SOUI {

void SSkinSpinArrow::EnsureBuiltins() {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return;
  SSkinPool* pool = app->GetBuiltinSkinPool();
  // Finding the up skin is taken to mean both are present, so the pair is added only once.
  if (pool->GetSkin(kUpName, 100)) return;
  for (bool up : {true, false}) {
    SAutoRefPtr<SSkinSpinArrow> skin(new SSkinSpinArrow, false);
    skin->SetAttribute(L"name", up ? kUpName : kDownName, TRUE);
    skin->SetUp(up);
    pool->AddSkin(skin.get());
  }
}

void SSkinSpinArrow::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  static const COLORREF kFaces[4] = {0x00e0e0e0, 0x00f0f0f0, 0x00c0c0c0, 0x00e8e8e8};
  const COLORREF a = static_cast<COLORREF>(alpha) << 24;
  // States outside 0 to 3 are drawn as state 0.
  const int index = state < 0 || state > 3 ? 0 : state;
  rt->FillSolidRect(rect, a | kFaces[index]);
  const COLORREF ink = a | (index == 3 ? 0x00a0a0a0u : 0x00404040u);
  // A third of the shorter side, at least 1: the 16 by 10 skin size gives half 3, so the triangle
  // is 6 wide and 3 high.
  const int half = std::max(1, std::min(rect.width(), rect.height()) / 3);
  const QPointF c = QRectF(rect).center();
  QPainterPath arrow;
  const double dy = up_ ? -half / 2.0 : half / 2.0;
  arrow.moveTo(c.x() - half, c.y() - dy);
  arrow.lineTo(c.x() + half, c.y() - dy);
  arrow.lineTo(c.x(), c.y() + dy);
  arrow.closeSubpath();
  rt->FillPath(arrow, ink);
}

}  // namespace SOUI
