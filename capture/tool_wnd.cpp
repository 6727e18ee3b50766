/*
 * Builds the capture tool menu: a framed light blue panel whose CToolBarWnd holds eleven buttons
 * in three groups. Bar clicks, WM_COMMAND messages to this window and the capture window's direct
 * calls all end in OnCommand. OnCommand keeps the five tool buttons exclusive and sends the owner
 * a message offset from WM_CAP_RESET by the button id.
 */
#include "capture/tool_wnd.h"

#include <QKeyEvent>
#include <QPainter>

#include "capture/capture_art.h"
#include "capture/capture_messages.h"
#include "capture/capture_texts.h"

namespace LM::capture {

QString CToolWnd::TooltipOf(int id) {
  struct Tip {
    const wchar_t* key;
    const char* keys;  // the shortcut shown after the name
  };
  static const Tip kTips[] = {
      {L"IDS_CAPTURE_TIP_RESET", "F1"},      {L"IDS_CAPTURE_TIP_SAVE", "F2"},
      {L"IDS_CAPTURE_TIP_RECT", "F3"},       {L"IDS_CAPTURE_TIP_ELLIPSE", "F4"},
      {L"IDS_CAPTURE_TIP_ARROW", "F5"},      {L"IDS_CAPTURE_TIP_SCRAWL", "F6"},
      {L"IDS_CAPTURE_TIP_HIGHLIGHT", "F7"},  {L"IDS_CAPTURE_TIP_UNDO", "Ctrl+Z"},
      {L"IDS_CAPTURE_TIP_REDO", "Ctrl+Y"},   {L"IDS_CAPTURE_TIP_CANCEL", ""},
      {L"IDS_CAPTURE_TIP_FINISH", ""}};
  // Ids index kTips directly, so anything outside its eleven entries gives an empty tip; id 7
  // gives the undo text followed by " Ctrl+Z".
  if (id < 0 || id > 10) return {};
  QString text = CaptureText(kTips[id].key);
  if (*kTips[id].keys) text += QLatin1Char(' ') + QLatin1String(kTips[id].keys);
  return text;
}

CToolWnd::CToolWnd(QWidget* capture, HWND owner) : CWndImpl(capture), owner_(owner) {
  setObjectName(QStringLiteral("ToolMenu"));
  setWindowTitle(QStringLiteral("ToolMenu"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(222, 238, 254));
  setPalette(palette);
  resize(kWidth, kHeight);
  std::vector<ToolButtonSpec> specs;
  // Slots 2 and 8 become separators and use up no id, so slot 3 gets id 2 and slot 12 gets id 10;
  // only ids 2 to 6 are checkable.
  for (int slot = 0, id = 0; slot < kSlotCount; ++slot) {
    if (slot == 2 || slot == 8) {
      specs.push_back({-1, false, {}, {}});
      continue;
    }
    specs.push_back({id, id >= 2 && id <= 6, TooltipOf(id), ToolIcon(id)});
    ++id;
  }
  bar_ = new CToolBarWnd(this, QRect(1, 1, 311, 26), QSize(20, 20), std::move(specs),
                         [this](int id) { OnCommand(id); });
  bar_->setObjectName(QStringLiteral("toolwnd"));
  hide();
}

void CToolWnd::OnCommand(int id) {
  if (id < 0 || id > 10) return;
  if (id >= 2 && id <= 6) {
    const int k = id - 2;
    // The xor flips this tool's bit, the buttons mirror it with every other tool unchecked, and
    // the final mask clears all other bits. Pressing tool 3 twice turns it on and then off;
    // pressing tool 4 after tool 3 leaves only bit 2 set.
    active_tools_ ^= 1u << k;
    const bool on = (active_tools_ >> k) & 1u;
    for (int other = 2; other <= 6; ++other)
      if (QToolButton* b = bar_->button(other)) b->setChecked(other == id && on);
    SendMessage(owner_, WM_CAP_RESET + static_cast<UINT>(id), on ? 1 : 0, 0);
    active_tools_ &= 1u << k;
    return;
  }
  SendMessage(owner_, WM_CAP_RESET + static_cast<UINT>(id), 0, 0);
}

LRESULT CToolWnd::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only a command with a zero high word and a zero lParam is taken, its low word being the id:
  // wParam 4 runs OnCommand(4).
  if (msg == WM_COMMAND && (wParam >> 16) == 0 && lParam == 0) {
    OnCommand(static_cast<int>(wParam & 0xFFFF));
    return 0;
  }
  return CWndImpl::WndProc(msg, wParam, lParam);
}

void CToolWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QColor(51, 153, 255));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

void CToolWnd::keyPressEvent(QKeyEvent* event) { PassFinishKeysTo(owner_, event); }

}  // namespace LM::capture
