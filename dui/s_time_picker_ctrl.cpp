/*
 * Lays out three numeric edit fields for hours, minutes and seconds, with drawn colons between
 * them and a column of up and down spin skins at the right. OnCreate makes the fields.
 * UpdateChildrenPosition places them in equal thirds of what the spin column leaves, and OnPaint
 * draws the colons and both spin halves. Mouse movement records which half of the control holds
 * the pointer; a press steps the active field at once and a timer repeats that step until release.
 * Before OnCreate the setters leave the fields untouched and GetTimeText reads as 0:0:0.
 */
#include "dui/s_time_picker_ctrl.h"

#include <time.h>

#include <cwchar>
#include <vector>

#include <pugixml.hpp>

#include "dui/s_edit_timer.h"
#include "dui/s_skin_spin_arrow.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Markup that all three fields are initialised from, parsed once in OnCreate.
const char kFieldXml[] =
    R"(<ipedit margin="0" number="1" transparent="1" align="center" maxBuf="3" mouseRelay="1"/>)";

// Splits on every colon and keeps empty pieces, so there is always one more element than colons:
// "12:5" gives {"12","5"}, "" gives {""} and "::" gives three empty strings.
std::vector<std::wstring> SplitColons(const std::wstring& text) {
  std::vector<std::wstring> parts(1);
  for (wchar_t ch : text) {
    if (ch == L':') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  return parts;
}

// Reads leading base-10 digits; text with none, such as an empty field, gives 0, and "7a" gives 7.
int PickerDecimal(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// Pads only values below 10: 5 gives "05", 12 stays "12".
std::wstring Padded(int value) {
  return value < 10 ? L"0" + std::to_wstring(value) : std::to_wstring(value);
}

// %.2d gives at least two digits, so 7 becomes "07" and 123 stays "123".
std::wstring TwoDigits(int value) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%.2d", value);
  return buffer;
}

}  // namespace

STimePickerCtrl::STimePickerCtrl() {
  // Built-in arrow skins are registered first so the two name lookups below can find them without
  // upSkin or downSkin attributes.
  SSkinSpinArrow::EnsureBuiltins();
  upSkin_.Reset(GetSkinByName(SSkinSpinArrow::kUpName));
  downSkin_.Reset(GetSkinByName(SSkinSpinArrow::kDownName));
}

HRESULT STimePickerCtrl::SetAttribute(const std::wstring& name, const std::wstring& value,
                                      BOOL loading) {
  // Keys match case-insensitively; any other key goes to the base with the name as given.
  const std::wstring key = ToLowerAscii(name);
  if (key == L"upskin") {
    upSkin_.Reset(GetSkinByName(value));
  } else if (key == L"downskin") {
    downSkin_.Reset(GetSkinByName(value));
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

QSize STimePickerCtrl::GetDesiredSize(int parentWidth, int parentHeight) {
  QSize size = SWindow::GetDesiredSize(parentWidth, parentHeight);
  // Zero or negative sizes from the base fall back to the down arrow's width and to the parent's
  // full height.
  if (downSkin_ && size.width() <= 0) size.setWidth(downSkin_->GetSkinSize().width());
  if (size.height() <= 0) size.setHeight(parentHeight);
  return size;
}

int STimePickerCtrl::OnCreate(void* createStruct) {
  const int result = SWindow::OnCreate(createStruct);
  // The markup is parsed once into a function-local static shared by every picker; each field is
  // inserted as a child before it reads it.
  static const pugi::xml_document* const element = [] {
    auto* doc = new pugi::xml_document;
    doc->load_string(kFieldXml);
    return doc;
  }();
  for (SEditTimer*& field : fields_) {
    field = new SEditTimer;
    field->SetOwner(this);
    InsertChild(field);
    field->InitFromXml(element->document_element());
  }
  return result;
}

int STimePickerCtrl::FieldWidth() const {
  const int spin = upSkin_ ? upSkin_->GetSkinSize().width() : 0;
  // Each field gets a third of what is left after the spin column and six gap pixels: a 100-pixel
  // client with a 16-pixel arrow gives (100 - 16 - 6) / 3 = 26.
  return (GetClientRect().width() - spin - 6) / 3;
}

void STimePickerCtrl::UpdateChildrenPosition() {
  SWindow::UpdateChildrenPosition();
  // Layout can run before OnCreate has made the fields; the clamp keeps widths non-negative when
  // the control is narrower than the spin column and gaps.
  if (!fields_[0]) return;
  const int c = std::max(0, FieldWidth());
  const int h = GetClientRect().height();
  // Fields stand 2 pixels apart: with c = 26 they start at x 0, 28 and 56.
  for (int i = 0; i < 3; ++i) fields_[i]->OnRelayout(QRect(i * (c + 2), 0, c, h));
  fields_[0]->SetMaximum(24);
  fields_[1]->SetMaximum(59);
  fields_[2]->SetMaximum(59);
}

void STimePickerCtrl::OnPaint(SRenderTarget* rt) {
  SWindow::OnPaint(rt);
  const QRect client = GetClientRect();
  const int c = FieldWidth();
  BeforePaint(rt);
  // Colons sit in the gaps right after the first and second fields, at x = c and 2c + 2.
  for (int x : {client.left() + c, client.left() + 2 * c + 2}) {
    QRect colon(x, client.top(), 3, client.height());
    rt->DrawText(L":", &colon, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  AfterPaint(rt);
  const DWORD state = GetState();
  // Skin state index: 0 normal, 1 hover, 2 pushed or checked, 3 disabled, checked in that order of
  // precedence from disabled down.
  int s = 0;
  if (state & WndState_Disable) {
    s = 3;
  } else if (state & (WndState_PushDown | WndState_Check)) {
    s = 2;
  } else if (state & WndState_Hover) {
    s = 1;
  }
  const bool pushed = (state & WndState_PushDown) != 0;
  int upState = s;
  int downState = s;
  // While pushed, a pointer outside the control shows both halves at index 0; inside, the half
  // under the pointer keeps the common index and the other half shows index 1.
  if (spinPart_ == -1) {
    if (pushed) upState = downState = 0;
  } else if (pushed) {
    (spinPart_ == 0 ? downState : upState) = 1;
  }
  const int middle = client.top() + client.height() / 2;
  // The column starts after three fields and six gap pixels and runs to the bottom-right; the up
  // skin ends one pixel above the middle, the down skin takes the middle and below.
  const QRect column(QPoint(client.left() + 3 * c + 6, client.top()), client.bottomRight());
  if (upSkin_) upSkin_->Draw(rt, QRect(column.topLeft(), QPoint(column.right(), middle - 1)), upState);
  if (downSkin_) downSkin_->Draw(rt, QRect(QPoint(column.left(), middle), column.bottomRight()), downState);
}

void STimePickerCtrl::OnMouseMove(UINT flags, QPoint pt) {
  SWindow::OnMouseMove(flags, pt);
  const QRect client = GetClientRect();
  int part = -1;
  // Halves are measured over the whole client rectangle, not only the spin column, and a point
  // exactly on the middle counts as upper; only a change repaints.
  if (client.contains(pt)) part = pt.y() > client.top() + client.height() / 2 ? 1 : 0;
  if (part != spinPart_) {
    spinPart_ = part;
    Invalidate();
  }
}

void STimePickerCtrl::Step() {
  if (!active_) return;
  // Lower half steps down; upper half and outside both step up. No active field means no step.
  if (spinPart_ == 1) {
    active_->StepDown();
  } else {
    active_->StepUp();
  }
}

void STimePickerCtrl::StartRepeat() {
  // One step happens on the press itself, then the timer fires every kRepeatMs (200 ms) until
  // OnLButtonUp kills it.
  Step();
  Invalidate();
  SetTimer(kRepeatTimer, kRepeatMs);
}

void STimePickerCtrl::OnLButtonDown(UINT flags, QPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  StartRepeat();
}

void STimePickerCtrl::OnLButtonDblClk(UINT flags, QPoint pt) {
  SWindow::OnLButtonDblClk(flags, pt);
  StartRepeat();
}

void STimePickerCtrl::OnLButtonUp(UINT flags, QPoint pt) {
  SWindow::OnLButtonUp(flags, pt);
  KillTimer(kRepeatTimer);
  Invalidate();
}

void STimePickerCtrl::OnTimer(UINT id) {
  if (id != kRepeatTimer) return SWindow::OnTimer(id);
  // Ticks while the pointer is outside do nothing but keep the timer alive, so stepping resumes
  // when it returns.
  if (spinPart_ != -1) Step();
}

void STimePickerCtrl::OnStateChanged(DWORD oldState, DWORD newState) {
  SWindow::OnStateChanged(oldState, newState);
  Invalidate();
}

void STimePickerCtrl::OnColorize(COLORREF color) {
  SWindow::OnColorize(color);
  if (upSkin_) upSkin_->OnColorize(color);
  if (downSkin_) downSkin_->OnColorize(color);
}

void STimePickerCtrl::SetTime(int64_t time) {
  const time_t value = static_cast<time_t>(time);
  struct tm parts {};
  // Conversion is UTC; hours are written unpadded and minutes and seconds with two digits, so 3661
  // shows 1, 01, 01.
  if (!gmtime_r(&value, &parts)) return;
  if (!fields_[0]) return;
  fields_[0]->SetWindowText(std::to_wstring(parts.tm_hour));
  fields_[1]->SetWindowText(TwoDigits(parts.tm_min));
  fields_[2]->SetWindowText(TwoDigits(parts.tm_sec));
}

void STimePickerCtrl::SetTimeText(const std::wstring& text) {
  if (text.empty()) return;
  const std::vector<std::wstring> parts = SplitColons(text);
  // Fewer than three parts changes nothing; parts after the third are dropped, so "1:2:3:4" sets
  // 1, 2, 3.
  if (parts.size() <= 2) return;
  hours_ = PickerDecimal(parts[0]);
  minutes_ = PickerDecimal(parts[1]);
  seconds_ = PickerDecimal(parts[2]);
  if (!fields_[0]) return;
  // Fields get the pieces exactly as given, unpadded, while the members hold their parsed numbers.
  for (int i = 0; i < 3; ++i) fields_[i]->SetWindowText(parts[i]);
}

void STimePickerCtrl::SetTimeParts(int hours, int minutes, int seconds) {
  hours_ = hours;
  minutes_ = minutes;
  seconds_ = seconds;
  // Members are set even before the fields exist; 7, 5, 30 shows as 07, 05, 30.
  if (!fields_[0]) return;
  fields_[0]->SetWindowText(Padded(hours));
  fields_[1]->SetWindowText(Padded(minutes));
  fields_[2]->SetWindowText(Padded(seconds));
}

std::wstring STimePickerCtrl::GetTimeText() const {
  std::wstring text;
  for (int i = 0; i < 3; ++i) {
    std::wstring part = fields_[i] ? fields_[i]->GetWindowText() : std::wstring();
    // Missing or empty fields read as 0, so before OnCreate the text is "0:0:0".
    if (part.empty()) part = L"0";
    if (i) text += L':';
    text += part;
  }
  return text;
}

void STimePickerCtrl::GetTimeParts(int* hours, int* minutes, int* seconds) const {
  const std::vector<std::wstring> parts = SplitColons(GetTimeText());
  // The text has three parts unless a field's own text holds a colon; null outputs are skipped.
  if (parts.size() <= 2) return;
  if (hours) *hours = PickerDecimal(parts[0]);
  if (minutes) *minutes = PickerDecimal(parts[1]);
  if (seconds) *seconds = PickerDecimal(parts[2]);
}

}  // namespace SOUI
