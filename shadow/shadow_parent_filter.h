#pragma once
// Watches the parent window of a shadow and hands what happens to it to the
// shadow's window procedure as the messages the original platform sent:
// move, size (minimise, maximise and restore too), paint, show and hide, and
// the end of the window (destroy, then the last message).

#include <QObject>

#include "shadow/gdi_adapter.h"

class QWidget;

namespace LM::edge {

using ParentProcedure = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class ShadowParentFilter : public QObject {
 public:
  ShadowParentFilter(QWidget* parent, HWND parentHandle, ParentProcedure procedure);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HWND parent_;
  ParentProcedure procedure_;
};

}  // namespace LM::edge
