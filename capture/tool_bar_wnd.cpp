/*
 * Lays out a bar of QToolBar rows from a list of button specs, starting a new row whenever the
 * next button would overflow the bar's width. Each click is passed to the owner's callback by id.
 * A spec with a negative id becomes a separator. Every QToolButton created is kept and tagged with
 * its id in the lumoId property, so button(id) can find it later.
 */
#include "capture/tool_bar_wnd.h"

#include <QAction>
#include <QLayout>
#include <QToolBar>

namespace LM::capture {
namespace {

// Margins, spacing, border and padding are all zeroed so that each row is exactly height tall at
// y, and rows stack without gaps.
QToolBar* NewRow(QWidget* parent, QSize image, int y, int width, int height) {
  auto* row = new QToolBar(parent);
  row->setMovable(false);
  row->setFloatable(false);
  row->setIconSize(image);
  row->setContentsMargins(0, 0, 0, 0);
  if (row->layout()) {
    row->layout()->setContentsMargins(0, 0, 0, 0);
    row->layout()->setSpacing(0);
  }
  row->setStyleSheet(QStringLiteral("QToolBar { border: 0px; background: transparent; spacing: 0px; }"
                                    "QToolButton { padding: 0px; margin: 0px; }"));
  row->setGeometry(0, y, width, height);
  return row;
}

}  // namespace

CToolBarWnd::CToolBarWnd(QWidget* parent, const QRect& rect, QSize image,
                         std::vector<ToolButtonSpec> specs, std::function<void(int id)> on_command)
    : CWndImpl(parent) {
  setGeometry(rect);
  // A button is the picture and a small border; rows wrap at the bar's width.
  const int button_w = image.width() + 6;
  const int row_h = image.height() + 6;
  int used = 0;
  int y = 0;
  QToolBar* row = NewRow(this, image, y, rect.width(), row_h);
  for (const ToolButtonSpec& spec : specs) {
    if (spec.id < 0) {
      row->addSeparator();
      // A separator adds 6 to the used width but never starts a new row by itself.
      used += 6;
      continue;
    }
    // The used > 0 test keeps a button wider than the bar on the current empty row instead of
    // opening a new row for it.
    if (used + button_w > rect.width() && used > 0) {
      y += row_h;
      used = 0;
      row = NewRow(this, image, y, rect.width(), row_h);
    }
    QAction* action = row->addAction(spec.icon, spec.tip);
    action->setCheckable(spec.checkable);
    const int id = spec.id;
    // The owner decides the checked states: a click reports, it does not toggle.
    connect(action, &QAction::triggered, this, [on_command, id] { on_command(id); });
    // If no button widget comes back, it is not recorded and button() cannot find it, though its
    // width is still counted.
    auto* button = qobject_cast<QToolButton*>(row->widgetForAction(action));
    if (button) {
      button->setObjectName(QStringLiteral("tool%1").arg(spec.id));
      button->setFixedSize(button_w, row_h);
      button->setFocusPolicy(Qt::NoFocus);
      button->setToolTip(spec.tip);
      button->setProperty("lumoId", spec.id);
      buttons_.push_back(button);
    }
    used += button_w;
  }
}

// Linear search over the recorded buttons; returns the first whose lumoId matches, or nullptr.
QToolButton* CToolBarWnd::button(int id) const {
  for (QToolButton* b : buttons_)
    if (b->property("lumoId").toInt() == id) return b;
  return nullptr;
}

}  // namespace LM::capture
