#pragma once
// The slide-show page: order or random, loop, reverse, and the interval in
// seconds (a box to type it in beside a small scroll bar that steps it from
// 1 to 20; a line below the box says so while what is typed is not).

namespace SOUI {
class SWindow;
class SScrollBar;
class EventArgs;
}  // namespace SOUI

class CSliderConfigHandler {
 public:
  virtual ~CSliderConfigHandler() = default;
  // Consumes the scroll event of "sb_time" and the edits of "txt_time".
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  // Stores the interval brought into 1 to 20; text without a number
  // stores none.
  void SaveSettings();
  // Whether the box holds a number to store (true without a box).
  bool HoldsInterval() const;
  // One arrow step of the interval: code 0 up (at most 20), 1 down (at
  // least 1), others nothing. Nothing is stored until SaveSettings.
  void OnIntervalScroll(int code);
  // Says the range under the box while it holds no interval of 1 to 20.
  void OnIntervalEdited();

 private:
  SOUI::SWindow* root_ = nullptr;
  SOUI::SWindow* txt_orderplay_ = nullptr;
  SOUI::SWindow* radio_order_play_ = nullptr;
  SOUI::SWindow* radio_rand_play_ = nullptr;
  SOUI::SWindow* radio_loop_play_ = nullptr;
  SOUI::SWindow* radio_reverse_play_ = nullptr;
  SOUI::SWindow* txt_play_speed_ = nullptr;
  SOUI::SWindow* txt_interval_time_ = nullptr;
  SOUI::SWindow* txt_time_secound_ = nullptr;
  SOUI::SScrollBar* sb_time_ = nullptr;
  SOUI::SWindow* txt_time_ = nullptr;
  SOUI::SWindow* txt_interval_range_ = nullptr;
};
