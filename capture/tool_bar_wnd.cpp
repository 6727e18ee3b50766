#include "capture/tool_bar_wnd.h"

namespace LM::capture {

CToolBarWnd::CToolBarWnd(QWidget* parent, const QRect& rect, QSize image,
                         std::vector<ToolButtonSpec> specs, std::function<void(int id)> on_command)
    : CWndImpl(parent) {
  setGeometry(rect);
  const int side_w = image.width() + 4;
  const int side_h = image.height() + 4;
  int x = 0, y = 0;
  for (const ToolButtonSpec& spec : specs) {
    if (spec.id < 0) {
      x += 6;
      continue;
    }
    if (x + side_w > rect.width() && x > 0) {
      x = 0;
      y += side_h;
    }
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("tool%1").arg(spec.id));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(spec.icon);
    button->setIconSize(image);
    button->setToolTip(spec.tip);
    button->setCheckable(spec.checkable);
    button->setGeometry(x, y, side_w, side_h);
    button->setProperty("lumoId", spec.id);
    const int id = spec.id;
    // The owner decides the checked states: a click reports, it does not toggle.
    connect(button, &QToolButton::clicked, this, [on_command, id] { on_command(id); });
    buttons_.push_back(button);
    x += side_w;
  }
}

QToolButton* CToolBarWnd::button(int id) const {
  for (QToolButton* b : buttons_)
    if (b->property("lumoId").toInt() == id) return b;
  return nullptr;
}

}  // namespace LM::capture
