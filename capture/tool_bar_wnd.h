#pragma once
// Tool buttons with pictures on QToolBar rows, wrapping into a further row
// when the bar is narrower than its buttons. Each button reports its id.

#include <QIcon>
#include <QString>
#include <QToolButton>
#include <functional>
#include <vector>

#include "capture/wnd_impl.h"

namespace LM::capture {

struct ToolButtonSpec {
  int id = 0;          // -1: a separator
  bool checkable = false;
  QString tip;
  QIcon icon;
};

class CToolBarWnd : public CWndImpl {
 public:
  CToolBarWnd(QWidget* parent, const QRect& rect, QSize image, std::vector<ToolButtonSpec> buttons,
              std::function<void(int id)> on_command);

  QToolButton* button(int id) const;
  const std::vector<QToolButton*>& buttons() const { return buttons_; }

 private:
  std::vector<QToolButton*> buttons_;
};

}  // namespace LM::capture
