#pragma once
// Base of the capture program's windows: a widget with a window handle whose
// messages (the capture window's 1025-1037 and WM_COMMAND, WM_CLOSE) arrive
// at WndProc with their numbers and wParams unchanged.

#include <QWidget>

class QKeyEvent;

#include "platform/win/ui/window_api.h"

namespace LM::capture {

class CWndImpl : public QWidget {
 public:
  explicit CWndImpl(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~CWndImpl() override;
  CWndImpl(const CWndImpl&) = delete;
  CWndImpl& operator=(const CWndImpl&) = delete;

  HWND hwnd() const { return hwnd_; }

 protected:
  // Messages sent or posted to this window. The base closes on WM_CLOSE and
  // answers 0 to everything else.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // For the panels beside the selection: Enter finishes the capture and Esc
  // closes it, as in the capture window itself; other keys go the usual way.
  void PassFinishKeysTo(HWND owner, QKeyEvent* event);

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace LM::capture
