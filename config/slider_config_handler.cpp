/*
 * CSliderConfigHandler binds the slide-show page. InitPage finds and captions its controls, then
 * loads them; LoadSettings shows the staged or shared values, and SaveSettings writes them back
 * through PageConfig. The interval is kept in step across three controls: the typed box txt_time,
 * the scroll bar sb_time, and the hint line txt_interval_range. Edits refresh the hint and move
 * the bar, and bar arrows rewrite the box; _HandleEvent routes both events here by control name.
 */
#include "config/slider_config_handler.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "config/page_controls.h"
#include "platform/soui/event_args.h"
#include "platform/soui/s_scroll_bar.h"
#include "platform/soui/s_window.h"

using namespace LM;

namespace {
constexpr int kShortestInterval = 1;
constexpr int kLongestInterval = 20;
constexpr const wchar_t* kIntervalRangeKey = L"IDS_MAINCONFIG_SLIDER_INTERVALRANGE";

// Whether the text starts with a number as LeadingNumber reads one.
bool StartsWithIntervalNumber(const std::wstring& text) {
  // This mirrors the prefix LeadingNumber accepts: " -3" counts as a number (later clamped to 1),
  // while "+" and "abc" do not.
  size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  if (at < text.size() && (text[at] == L'-' || text[at] == L'+')) ++at;
  return at < text.size() && text[at] >= L'0' && text[at] <= L'9';
}
}  // namespace

bool CSliderConfigHandler::_HandleEvent(SOUI::EventArgs* event) {
  if (!event) return false;
  if (event->GetID() == SOUI::EVT_SCROLL && event->nameFrom == L"sb_time") {
    OnIntervalScroll(static_cast<SOUI::EventScroll*>(event)->nSbCode);
    return true;
  }
  if (event->GetID() == SOUI::EVT_RE_NOTIFY && event->nameFrom == L"txt_time") {
    OnIntervalEdited();
    return true;
  }
  return false;
}

void CSliderConfigHandler::InitPage(SOUI::SWindow* root) {
  root_ = root;
  // Each entry pairs a field with its control name and language key; a missing control leaves its
  // field null, and SetCaption ignores it.
  struct Control {
    SOUI::SWindow** field;
    const wchar_t* name;
    const wchar_t* key;
  } const controls[] = {
      {&txt_orderplay_, L"txt_orderplay", L"IDS_MAINCONFIG_SLIDER_RODERPLAY_TITLE"},
      {&radio_order_play_, L"radio_order_play", L"IDS_MAINCONFIG_SLIDER_ORDERPLAY"},
      {&radio_rand_play_, L"radio_rand_play", L"IDS_MAINCONFIG_SLIDER_RANDPLAY"},
      {&radio_loop_play_, L"radio_loop_play", L"IDS_MAINCONFIG_SLIDER_LOOPPLAY"},
      {&radio_reverse_play_, L"radio_reverse_play", L"IDS_MAINCONFIG_SLIDER_REVERSEPLAY"},
      {&txt_play_speed_, L"txt_play_speed", L"IDS_MAINCONFIG_SLIDER_PLAYSPEED"},
      {&txt_interval_time_, L"txt_interval_time", L"IDS_MAINCONFIG_SLIDER_INTERVALTIME"},
      {&txt_time_secound_, L"txt_time_secound", L"IDS_MAINCONFIG_SLIDER_SECOUNDTIME"},
  };
  for (const Control& control : controls) {
    *control.field = FindControl(root, control.name);
    SetCaption(*control.field, control.key);
  }
  // dynamic_cast leaves sb_time_ null when that control is not a scroll bar, and every use checks
  // for null.
  sb_time_ = dynamic_cast<SOUI::SScrollBar*>(FindControl(root, L"sb_time"));
  txt_time_ = FindControl(root, L"txt_time");
  txt_interval_range_ = FindControl(root, L"txt_interval_range");
  LoadSettings();
}

void CSliderConfigHandler::LoadSettings() {
  // Any value other than 0 or 1 leaves both radios as the layout set them.
  switch (PageValue(kOrderType)) {
    case 0:
      SetChecked(radio_order_play_, true);
      SetChecked(radio_rand_play_, false);
      break;
    case 1:
      SetChecked(radio_order_play_, false);
      SetChecked(radio_rand_play_, true);
      break;
    default: break;
  }
  LoadCheck(radio_loop_play_, kSliderPlayLoop);
  LoadCheck(radio_reverse_play_, kReversePlay);
  if (txt_time_) {
    const int seconds = PageValue(kIntervalTime);
    txt_time_->SetWindowText(std::to_wstring(seconds));
    if (sb_time_) sb_time_->SetPos(seconds);
  }
}

void CSliderConfigHandler::SaveSettings() {
  CUserConfig& config = PageConfig();
  // With neither radio ticked, the stored order type stays as it was.
  if (IsChecked(radio_order_play_)) config.SetOrderType(0);
  else if (IsChecked(radio_rand_play_)) config.SetOrderType(1);
  SaveCheck(radio_loop_play_, kSliderPlayLoop);
  SaveCheck(radio_reverse_play_, kReversePlay);
  // A slide show of no interval flies past: a number is brought into the
  // range, and text without one stores nothing (the dialog refuses it first).
  if (txt_time_ && HoldsInterval()) {
    // Worked cases: "0" reads as 0 and stores 1; "35s" reads as 35 and stores 20, and the box is
    // then rewritten to "20".
    const int stored =
        std::clamp(LeadingNumber(txt_time_->GetWindowText()), kShortestInterval, kLongestInterval);
    config.SetIntervalTime(stored);
    // The box shows what was stored, which a typed number past the range
    // is not.
    if (txt_time_->GetWindowText() != std::to_wstring(stored))
      txt_time_->SetWindowText(std::to_wstring(stored));
    // This clears the hint and moves the bar to the stored value.
    OnIntervalEdited();
  }
}

bool CSliderConfigHandler::HoldsInterval() const {
  // A page without the box never blocks a store.
  return !txt_time_ || StartsWithIntervalNumber(txt_time_->GetWindowText());
}

void CSliderConfigHandler::OnIntervalEdited() {
  if (!txt_time_ || !txt_interval_range_) return;
  const std::wstring text = txt_time_->GetWindowText();
  const int seconds = LeadingNumber(text);
  // Only the exact decimal form counts. For "07", LeadingNumber gives 7, but "7" differs from
  // "07", so the hint shows and the bar stays.
  const bool taken = text == std::to_wstring(seconds) && seconds >= kShortestInterval &&
                     seconds <= kLongestInterval;
  // Emptied rather than hidden, so the line keeps its place in the page.
  txt_interval_range_->SetWindowText(taken ? std::wstring() : GetLangText(kIntervalRangeKey));
  if (sb_time_ && taken) sb_time_->SetPos(seconds);
}

void CSliderConfigHandler::OnIntervalScroll(int code) {
  // Scroll codes other than the two arrow steps, such as thumb or page moves, are ignored.
  if (!sb_time_ || (code != 0 && code != 1)) return;
  // The toolkit's bar has already moved by its own line (and clamped at its
  // ends) when it reports, so the step starts from the interval shown.
  const int shown = txt_time_ ? LeadingNumber(txt_time_->GetWindowText()) : sb_time_->GetPos();
  const int next = code == 0 ? std::min(shown + 1, kLongestInterval) : std::max(shown - 1, 1);
  sb_time_->SetPos(next);
  // The box shows the bar's position as read back after SetPos, not the computed value.
  if (txt_time_) txt_time_->SetWindowText(std::to_wstring(sb_time_->GetPos()));
}
