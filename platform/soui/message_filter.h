#pragma once
// What the message loop's pre-translate hook sees of each input event: the
// system's message (key messages carry the virtual key in wParam) and the
// host window it is bound for, plus the Qt event behind it.

#include "platform/win/win_types.h"

class QObject;
class QEvent;

namespace SOUI {

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  QObject* receiver = nullptr;
  QEvent* event = nullptr;
};

class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  // TRUE takes the message: nobody else sees it.
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

}  // namespace SOUI
