#pragma once
// The QMenu a toolkit menu shows in: framed with the hook's border skin.

#include <string>

#include <QMenu>

#include "platform/win/win_types.h"

namespace SOUI {

class SMenuWnd : public QMenu {
 public:
  explicit SMenuWnd(QWidget* parent = nullptr);

  // An item's own text colour while it is disabled, over the menu's; `text`
  // is the value as written, kept for reading back.
  static void SetItemDisabledColor(QAction* action, COLORREF color, const std::wstring& text);
  static std::wstring ItemDisabledColorText(const QAction* action);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace SOUI
