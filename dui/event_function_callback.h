#pragma once
// A notify-centre event that carries one callable (empty unless set); the
// footer's icon event builds on it.

#include <functional>

#include "platform/soui/event_args.h"

namespace LM {

class EventFunctionCallback : public SOUI::EventArgs {
 public:
  static constexpr int EventID = 10030000;
  static constexpr const wchar_t* kName = L"EventFunctionCallback";

  explicit EventFunctionCallback(SOUI::SObject* sender, int id = EventID)
      : SOUI::EventArgs(sender, id) {}

  virtual bool IsClass(const wchar_t* className) const;

  std::function<void()> callback;
};

}  // namespace LM
