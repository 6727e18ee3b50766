#pragma once
// The footer icon downloader's delivery to the UI thread: the decoded icon
// (null when the bytes were no picture) and the button it belongs to.

#include <QImage>

#include "dui/event_function_callback.h"

namespace SOUI {
class SAnimExternalImgBtn;
}

namespace LM {

class EventUpdateFootbarExtBtn : public EventFunctionCallback {
 public:
  static constexpr int EventID = 10030004;
  static constexpr const wchar_t* kName = L"EventUpdateFootbarExtBtn";

  EventUpdateFootbarExtBtn() : EventFunctionCallback(nullptr, EventID) {}

  bool IsClass(const wchar_t* className) const override;

  QImage picture;
  // Not owned: only compared with the bar's own buttons on arrival.
  SOUI::SAnimExternalImgBtn* button = nullptr;
};

}  // namespace LM
