#pragma once
// Keeps a key that belonged to another window out of this one. A dialog
// closes on a key's press; its release then comes to the window below,
// which acts on the release of Enter (full screen) and F5 (slide show). The
// gate lets through a release, and a held key's repeats, only when the
// window itself saw the key go down since it last had the focus.
//
// It watches the window system's events of one top-level window (its
// QWindow), before they are handed to a widget: events a program sends to
// widgets itself pass untouched. UI thread only.

#include <set>

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace LM {

class CKeyReleaseGate : public QObject {
 public:
  CKeyReleaseGate() = default;
  ~CKeyReleaseGate() override;
  CKeyReleaseGate(const CKeyReleaseGate&) = delete;
  CKeyReleaseGate& operator=(const CKeyReleaseGate&) = delete;

  // Watches the widget's window; call again once the widget has one (it is
  // made when the widget is first shown). Harmless when nothing changed.
  void Watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWindow> window_;
  std::set<int> pressed_;  // Qt key codes gone down in the window
};

}  // namespace LM
