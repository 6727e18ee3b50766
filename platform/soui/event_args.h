#pragma once
// Events of windows and of the notify centre. An event carries its id, its
// sender with the sender's name and id, and a handled mark. Events are
// reference counted so that an asynchronous fire can hand one to the UI
// thread; an event made on the stack is simply never released to zero.

#include <cstdint>
#include <string>

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_object.h"

namespace SOUI {

enum EventId : int {
  EVT_MOUSE_HOVER = 9000,
  EVT_MOUSE_LEAVE = 9001,
  EVT_CMD = 10000,
  EVT_SCROLL = 10004,
  EVT_LB_SELCHANGED = 12001,
  EVT_TC_SELCHANGED = 12100,
  EVT_TC_EXPAND = 12101,
  EVT_CB_SELCHANGE = 12200,
  EVT_RE_NOTIFY = 16000,
};

class EventArgs : public TObjRefImpl<IObjRef> {
 public:
  // Takes the name and id of a window sender.
  EventArgs(SObject* sender, int id);
  ~EventArgs() override = default;

  int GetID() const { return id; }

  SObject* sender;
  int id;
  int idFrom = 0;
  std::wstring nameFrom;
  bool handled = false;
};

class EventCmd : public EventArgs {
 public:
  static constexpr int EventID = EVT_CMD;
  explicit EventCmd(SObject* sender) : EventArgs(sender, EventID) {}
};

class EventSwndMouseHover : public EventArgs {
 public:
  static constexpr int EventID = EVT_MOUSE_HOVER;
  explicit EventSwndMouseHover(SObject* sender) : EventArgs(sender, EventID) {}
};

class EventSwndMouseLeave : public EventArgs {
 public:
  static constexpr int EventID = EVT_MOUSE_LEAVE;
  explicit EventSwndMouseLeave(SObject* sender) : EventArgs(sender, EventID) {}
};

class EventScroll : public EventArgs {
 public:
  static constexpr int EventID = EVT_SCROLL;
  explicit EventScroll(SObject* sender) : EventArgs(sender, EventID) {}
  int nSbCode = 0;
  int nPos = 0;
  bool bVertical = true;
};

class EventLBSelChanged : public EventArgs {
 public:
  static constexpr int EventID = EVT_LB_SELCHANGED;
  explicit EventLBSelChanged(SObject* sender) : EventArgs(sender, EventID) {}
  int nNewSel = -1;
  int nOldSel = -1;
};

class EventTCSelChanged : public EventArgs {
 public:
  static constexpr int EventID = EVT_TC_SELCHANGED;
  explicit EventTCSelChanged(SObject* sender) : EventArgs(sender, EventID) {}
  std::uintptr_t hOldSel = 0;
  std::uintptr_t hNewSel = 0;
};

class EventTCExpand : public EventArgs {
 public:
  static constexpr int EventID = EVT_TC_EXPAND;
  explicit EventTCExpand(SObject* sender) : EventArgs(sender, EventID) {}
  std::uintptr_t hItem = 0;
  bool bCollapsed = false;
};

class EventCBSelChange : public EventArgs {
 public:
  static constexpr int EventID = EVT_CB_SELCHANGE;
  explicit EventCBSelChange(SObject* sender) : EventArgs(sender, EventID) {}
  int nCurSel = -1;
};

// The edit notification codes of EventRENotify.
constexpr UINT EN_CHANGE = 0x0300;

class EventRENotify : public EventArgs {
 public:
  static constexpr int EventID = EVT_RE_NOTIFY;
  explicit EventRENotify(SObject* sender) : EventArgs(sender, EventID) {}
  UINT iNotify = 0;
};

}  // namespace SOUI
