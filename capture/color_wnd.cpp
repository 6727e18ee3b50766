/*
 * Builds the pen window from two tool bars and a preview square, and turns clicks on them into
 * messages to the owner window. The size bar calls PickSize and the colour bar calls PickColour;
 * each checks only the clicked button, and PickColour also stores the colour in colour_ and
 * repaints the preview. Both use SendMessage, so the owner's pen state is already updated when the
 * click handler returns. The window starts hidden; the owner places and shows it.
 */
#include "capture/color_wnd.h"

#include <QKeyEvent>

#include "capture/capture_art.h"
#include "capture/capture_messages.h"
#include "platform/win/ui/colorref.h"

namespace LM::capture {
namespace {

// Auto-fill makes the widget paint its palette's Window colour behind its children; without it the
// colour set here would not show.
void SetBackground(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
}

}  // namespace

COLORREF CColorWnd::ColourOf(int id) {
  static const COLORREF kColours[12] = {
      RGB(0, 0, 0),       RGB(127, 129, 130), RGB(128, 0, 0),     RGB(127, 128, 0),
      RGB(0, 128, 1),     RGB(1, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
      RGB(255, 1, 1),     RGB(255, 255, 0),   RGB(0, 255, 0),     RGB(0, 0, 254)};
  // Ids outside 0..11 give black instead of reading past the table.
  return (id >= 0 && id < 12) ? kColours[id] : RGB(0, 0, 0);
}

CColorWnd::CColorWnd(QWidget* capture, HWND owner) : CWndImpl(capture), owner_(owner) {
  setObjectName(QStringLiteral("colorSel"));
  setWindowTitle(QStringLiteral("colorSel"));
  SetBackground(this, QColor(222, 238, 254));
  resize(kWidth, kHeight);
  std::vector<ToolButtonSpec> sizes;
  // Ids 0..2 are exactly the indices PickSize maps to pen widths.
  for (int id = 0; id < 3; ++id) sizes.push_back({id, true, {}, QIcon(CapturePicture(156 + id))});
  // This trailing entry has id -1 and no icon; PickSize ignores that id.
  sizes.push_back({-1, false, {}, {}});
  sizes_ = new CToolBarWnd(this, QRect(0, 0, 100, 32), QSize(24, 24), std::move(sizes),
                           [this](int id) { PickSize(id); });
  sizes_->setObjectName(QStringLiteral("pen_size_tool"));
  preview_ = new QWidget(this);
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setGeometry(105, 5, 25, 25);
  // The preview starts red, as colour_ does, so the two agree before any pick.
  SetBackground(preview_, QColor(255, 0, 0));
  std::vector<ToolButtonSpec> colours;
  for (int id = 0; id < 12; ++id) colours.push_back({id, true, {}, QIcon(CapturePicture(144 + id))});
  // The bar ends at the window's right edge, so every swatch of the two
  // rows it wraps into stays visible.
  colours_ = new CToolBarWnd(this, QRect(135, 0, kWidth - 135, 34), QSize(10, 10), std::move(colours),
                             [this](int id) { PickColour(id); });
  colours_->setObjectName(QStringLiteral("colortool"));
  hide();
}

void CColorWnd::PickSize(int id) {
  static const int kSizes[3] = {1, 2, 5};
  // Other ids are ignored; for example, id 2 sends a width of 5.
  if (id < 0 || id > 2) return;
  // Every other size button is unchecked, so only one size shows as chosen.
  for (QToolButton* b : sizes_->buttons()) b->setChecked(b == sizes_->button(id));
  SendMessage(owner_, WM_CAP_PEN_SIZE, static_cast<WPARAM>(kSizes[id]), 0);
}

void CColorWnd::PickColour(int id) {
  if (id < 0 || id > 11) return;
  for (QToolButton* b : colours_->buttons()) b->setChecked(b == colours_->button(id));
  colour_ = ColourOf(id);
  SetBackground(preview_, win::ColorRefToQColor(colour_));
  preview_->update();
  // The COLORREF travels in wParam, and the owner keeps it as its pen colour.
  SendMessage(owner_, WM_CAP_PEN_COLOR, static_cast<WPARAM>(colour_), 0);
}

void CColorWnd::keyPressEvent(QKeyEvent* event) { PassFinishKeysTo(owner_, event); }

}  // namespace LM::capture
