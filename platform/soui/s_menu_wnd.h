#pragma once
// The QMenu a toolkit menu shows in: framed with the hook's border skin.

#include <QMenu>

namespace SOUI {

class SMenuWnd : public QMenu {
 public:
  explicit SMenuWnd(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace SOUI
