#pragma once
// The Qt window behind a host window: it turns Qt's window events into the
// host's messages. It never outlives its host's interest: the host detaches
// it before it goes.

#include <QWidget>

namespace SOUI {

class SHostWnd;

class SHostWidget : public QWidget {
 public:
  explicit SHostWidget(SHostWnd* host);
  void Detach() { host_ = nullptr; }
  SHostWnd* host() const { return host_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  SHostWnd* host_;
};

}  // namespace SOUI
