/*
 * Runs the full-screen capture window over a frozen copy of the screen. It keeps four pictures:
 * frozen_ as captured, dark_ shown outside the selection, base_ (the frozen screen plus history
 * steps merged past the budget) and work_, where strokes are painted. ComposeFrame stacks these
 * with the frame, handles and size label on every paint. mode_ moves from choosing a region
 * through a fixed selection to the drawing tools and the edited state, and the mouse, key and
 * wheel handlers act according to it. Commands from keys, the tool menu and the pen window arrive
 * as messages through WndProc, and SyncBase must follow every history change.
 */
#include "capture/scrn_cap_wnd.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "capture/capture_art.h"
#include "capture/color_wnd.h"
#include "capture/selection_geometry.h"
#include "capture/tool_wnd.h"

namespace LM::capture {
namespace {

const QColor kFrameColour(51, 153, 255);
// These are negative so they never clash with a Qt::CursorShape, all of which are 0 or more;
// UpdateCursor shows kCursorCross as the crosshair cursor.
constexpr int kCursorNone = -2;
constexpr int kCursorCross = -1;

// These are bit flags, so several held arrows combine in held_arrows_, and Wheel moves one edge
// for each arrow held.
enum Arrow : unsigned { kLeft = 1, kUp = 2, kRight = 4, kDown = 8 };

unsigned ArrowBit(int key) {
  switch (key) {
    case Qt::Key_Left: return kLeft;
    case Qt::Key_Up: return kUp;
    case Qt::Key_Right: return kRight;
    case Qt::Key_Down: return kDown;
    default: return 0;
  }
}

}  // namespace

// Converting to RGB32 gives Darken and the stroke painters one fixed pixel layout, whatever format
// the screen was captured in.
CScrnCapWnd::CScrnCapWnd(const QImage& frozen, std::vector<RECT> candidates, SaveHooks save_hooks,
                         std::size_t history_budget)
    : CWndImpl(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      frozen_(frozen.convertToFormat(QImage::Format_RGB32)),
      candidates_(std::move(candidates)),
      save_hooks_(std::move(save_hooks)),
      history_(history_budget) {
  // A pixel ratio of 1 makes one image pixel one widget pixel, so mouse positions index the
  // picture directly.
  frozen_.setDevicePixelRatio(1.0);
  // dark_ is built once, while base_ and work_ start as plain copies of the frozen screen.
  dark_ = Darken(frozen_);
  base_ = frozen_;
  work_ = frozen_;
  setObjectName(QStringLiteral("CScrnCapWnd"));
  setWindowTitle(QStringLiteral("ScrnCap"));
  // Every paint covers the whole window with a composed frame, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(frozen_.size());
  setWindowIcon([] {
    QIcon icon;
    icon.addPixmap(CapturePicture(107));
    icon.addPixmap(CapturePicture(108));
    return icon;
  }());
}

CScrnCapWnd::~CScrnCapWnd() {
  // The tool windows are children and go with the widget; nothing may call
  // back into this object meanwhile.
  UnregisterWindow(hwnd());
}

// Each channel drops by 50 and stops at 0: for example, (30, 120, 255) becomes (0, 70, 205).
QImage CScrnCapWnd::Darken(const QImage& picture) {
  QImage out = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      line[x] = qRgb(std::max(qRed(p) - 50, 0), std::max(qGreen(p) - 50, 0),
                     std::max(qBlue(p) - 50, 0));
    }
  }
  return out;
}

void CScrnCapWnd::SetMode(int mode) {
  mode_ = mode;
  // Without strokes in force the selection shows the base (the frozen
  // screen, with the merged oldest steps past the budget), and the next
  // stroke starts from it.
  if (mode <= kModeSelected) work_ = base_;
}

void CScrnCapWnd::SyncBase() {
  // base_serial_ mirrors the history's base serial, so base_ is rebuilt only when that serial has
  // changed.
  if (history_.base_serial() == base_serial_) return;
  base_serial_ = history_.base_serial();
  // The rebuild starts from the frozen screen and pastes the merged picture over its own rect; a
  // null merged picture leaves the plain frozen screen.
  base_ = frozen_;
  const HistoryPicture& merged = history_.base();
  if (merged.pixels.isNull()) return;
  QPainter painter(&base_);
  // Source mode copies the pixels as they are, replacing what is beneath instead of blending with
  // it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(merged.rect.topLeft(), merged.pixels);
}

QImage CScrnCapWnd::SelectionPicture() const {
  // The selection is cut to the picture, so one that runs past the screen edge yields only its
  // visible part. An empty result gives a null image, which Finish checks for.
  const QRect s = ToQRect(selection_).intersected(frozen_.rect());
  if (s.isEmpty()) return {};
  // The tool modes and the edited mode read work_, which holds strokes that have not been merged
  // into base_.
  return (mode_ <= kModeSelected ? base_ : work_).copy(s);
}

QImage CScrnCapWnd::ComposeFrame() const {
  // The frame starts as the darkened screen; only the selection is lit, by copying its part of the
  // current picture over it.
  QImage buffer = dark_;
  QPainter painter(&buffer);
  // With no selection the whole screen stays dark, and no frame or label is drawn.
  if (IsEmptyRect(selection_)) return buffer;
  const QRect s = ToQRect(selection_);
  painter.drawImage(s.topLeft(), mode_ <= kModeSelected ? base_ : work_, s);
  PaintDecorations(painter);
  return buffer;
}

void CScrnCapWnd::PaintDecorations(QPainter& painter) const {
  const RECT n = Normalized(selection_);
  const QRect s = ToQRect(selection_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  // The outline is one pixel smaller, so its right and bottom lines fall on the selection's last
  // column and row.
  const QRect outline(s.topLeft(), QSize(s.width() - 1, s.height() - 1));
  // While the user is choosing with the button up, the candidate under the mouse gets a thick
  // solid frame; otherwise a dashed frame with eight handles is drawn.
  if (mode_ == kModeNone && !button_down_) {
    painter.setPen(QPen(kFrameColour, 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(outline);
  } else {
    painter.setPen(QPen(kFrameColour, 1, Qt::DashLine));
    painter.drawRect(outline);
    painter.setPen(QPen(kFrameColour, 2));
    painter.setBrush(kFrameColour);
    const int l = n.left, t = n.top, r = n.right, b = n.bottom;
    // The four corners come first, then the midpoints of the left, top, right and bottom edges;
    // each handle is drawn as a 4-pixel square around its point.
    const QPoint handles[8] = {{l, t}, {r, t}, {l, b}, {r, b},
                               {l, t + (b - t) / 2}, {l + (r - l) / 2, t},
                               {r, t + (b - t) / 2}, {l + (r - l) / 2, b}};
    for (const QPoint& h : handles) painter.drawRect(QRect(h.x() - 2, h.y() - 2, 4, 4));
  }
  // The size label above the selection.
  const QRect label = SizeLabelBox();
  painter.save();
  painter.setFont(SizeLabelFont());
  // The label box is ANDed with the picture beneath it, and the text is then drawn normally on
  // top.
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  painter.setPen(QColor(121, 141, 157));
  painter.setBrush(QColor(121, 141, 157));
  painter.drawRect(QRect(label.topLeft(), QSize(label.width() - 1, label.height() - 1)));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QColor(249, 255, 250));
  // Clipping to the box keeps text that is wider than the box from spilling onto the picture.
  painter.setClipRect(label);
  painter.drawText(label, Qt::AlignCenter, SizeLabelText());
  painter.restore();
}

QFont CScrnCapWnd::SizeLabelFont() {
  QFont font(QStringLiteral("Noto Serif CJK SC"));
  font.setPixelSize(15);
  font.setWeight(QFont::Normal);
  return font;
}

QString CScrnCapWnd::SizeLabelText() const {
  // The raw selection's sides may be in either order, and abs keeps both numbers positive: a
  // selection 300 wide and 200 high reads 300×200.
  return QStringLiteral("%1\u00d7%2")
      .arg(std::abs(selection_.right - selection_.left))
      .arg(std::abs(selection_.bottom - selection_.top));
}

QRect CScrnCapWnd::SizeLabelBox() const {
  if (IsEmptyRect(selection_)) return {};
  // Measured in the label's own font, with a little room on each side, so
  // the text stays inside its box whatever font stands in for it.
  const QFontMetrics metrics(SizeLabelFont());
  const QString text = SizeLabelText();
  // The wider of the advance and the ink box is taken, because for some glyphs either one can
  // exceed the other.
  const int text_width =
      std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
  const QSize size(text_width + 6, metrics.height() + 2);
  const RECT n = Normalized(selection_);
  // The label sits just above the selection's top-left corner, and ClampToScreen adjusts it when
  // ReachesOutside reports that it crosses the screen.
  RECT box{n.left, n.top - size.height(), n.left + size.width(), n.top};
  if (ReachesOutside(box, Screen())) box = ClampToScreen(box, Screen());
  return ToQRect(box);
}

void CScrnCapWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, ComposeFrame());
}

// --- Messages -------------------------------------------------------------

LRESULT CScrnCapWnd::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each capture message handled here returns 0; any other message goes on to CWndImpl.
  switch (msg) {
    case WM_CAP_RESET: Reset(); return 0;
    case WM_CAP_SAVE: Save(); return 0;
    case WM_CAP_TOOL_RECT:
    case WM_CAP_TOOL_ELLIPSE:
    case WM_CAP_TOOL_ARROW:
    case WM_CAP_TOOL_SCRAWL:
    // wParam says whether the tool is being switched on or off, and the message says which tool.
    case WM_CAP_TOOL_HIGHLIGHT: SwitchTool(msg, wParam); return 0;
    // Undo and Redo do not repaint on their own, hence the update after each.
    case WM_CAP_UNDO: Undo(); update(); return 0;
    case WM_CAP_REDO: Redo(); update(); return 0;
    case WM_CAP_CANCEL: close(); return 0;
    case WM_CAP_FINISH: Finish(); return 0;
    // The pen window sends these as it is clicked; each value applies to the next piece of stroke
    // drawn.
    case WM_CAP_PEN_SIZE: pen_size_ = static_cast<int>(wParam); return 0;
    case WM_CAP_PEN_COLOR: pen_colour_ = static_cast<COLORREF>(wParam); return 0;
    default: return CWndImpl::WndProc(msg, wParam, lParam);
  }
}

void CScrnCapWnd::DestroyToolWindows() {
  // Either may be the sender of the message being handled: hide now, delete
  // once its handler has returned.
  for (QWidget* w : {static_cast<QWidget*>(tool_menu_), static_cast<QWidget*>(pen_window_)}) {
    if (!w) continue;
    w->hide();
    w->deleteLater();
  }
  // Clearing the pointers makes the next PlaceToolMenu or SwitchTool build fresh windows.
  tool_menu_ = nullptr;
  pen_window_ = nullptr;
}

void CScrnCapWnd::Reset() {
  // History is cleared before SyncBase runs, so base_ drops any merged strokes and returns to the
  // frozen screen.
  history_.Clear();
  SyncBase();
  SetMode(kModeNone);
  selection_ = working_ = RECT{};
  DestroyToolWindows();
  update();
}

void CScrnCapWnd::PlaceToolMenu() {
  // The menu is created on first use and then reused until DestroyToolWindows runs.
  if (!tool_menu_) tool_menu_ = new CToolWnd(this, hwnd());
  const RECT s = Normalized(selection_);
  const int w = CToolWnd::kWidth, h = CToolWnd::kHeight;
  const RECT screen = Screen();
  int top;
  // The menu goes below the selection when at least h + 5 pixels remain under it, and above it
  // otherwise. Above the selection the gap is 5 when the selection is more than 80 pixels wider
  // than the menu, and 18 when it is not.
  if (screen.bottom - s.bottom < h + 5) {
    const int gap = w < (s.right - s.left) - 80 ? 5 : 18;
    top = s.top - gap - h;
  } else {
    top = s.bottom + 5;
  }
  // The menu is right-aligned with the selection: for a selection ending at x 500 it spans 500 - w
  // to 500.
  RECT box{s.right - w, top, s.right, top + h};
  if (ReachesOutside(box, screen)) box = ClampToScreen(box, screen);
  tool_menu_->setGeometry(ToQRect(box));
  tool_menu_->show();
  tool_menu_->raise();
  // Focus returns to the capture window so that its keys keep working once the menu is shown.
  setFocus();
}

void CScrnCapWnd::SwitchTool(UINT msg, WPARAM on) {
  // The message's distance from WM_CAP_TOOL_RECT is added to kModeRect, and keyPressEvent relies
  // on the same run when it sends WM_CAP_TOOL_RECT + k.
  if (on) mode_ = kModeRect + static_cast<int>(msg - WM_CAP_TOOL_RECT);
  if (!pen_window_) pen_window_ = new CColorWnd(this, hwnd());
  const int h = CColorWnd::kHeight;
  const QRect menu = tool_menu_ ? tool_menu_->geometry() : QRect(0, 0, 0, 0);
  const int menu_bottom = menu.top() + menu.height();
  const RECT s = Normalized(selection_);
  int top;
  // The pen window goes above the menu when the menu lies above the selection and there is room
  // for it. Otherwise it goes below the menu if the screen has room there, and above the menu as a
  // last resort.
  if (menu_bottom < s.top && menu.top() - 2 > h)
    top = menu.top() - 2 - h;
  else if (Screen().bottom - menu_bottom - 2 >= h)
    top = menu_bottom + 2;
  else
    top = menu.top() - 2 - h;
  pen_window_->setGeometry(menu.left(), top, CColorWnd::kWidth, h);
  // Turning a tool off leaves the selected mode when nothing can be undone and the edited mode
  // otherwise, through SetMode, which decides whether work_ returns to base_.
  if (!on) SetMode(history_.undo_empty() ? kModeSelected : kModeEdited);
  pen_window_->setVisible(on != 0);
  if (on) pen_window_->raise();
  setFocus();
}

void CScrnCapWnd::Save() {
  // The picture is taken before mode_ changes, because SelectionPicture chooses between base_ and
  // work_ by mode.
  const QImage picture = SelectionPicture();
  const int previous = mode_;
  // While the dialogs are open, kModeSaving makes UpdateCursor show the arrow. After a cancel or a
  // failure the earlier mode returns and the window stays open.
  mode_ = kModeSaving;
  setCursor(Qt::ArrowCursor);
  const SaveOutcome outcome = SaveCapture(picture, this, save_hooks_);
  if (outcome == SaveOutcome::kSaved) {
    close();
    return;
  }
  mode_ = previous;
}

void CScrnCapWnd::Finish() {
  const QImage picture = SelectionPicture();
  // Nothing is copied and the window stays open when the selection is empty or there is no
  // clipboard.
  if (picture.isNull()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->setImage(picture, QClipboard::Clipboard);
  if (on_copied_) on_copied_();
  close();
}

void CScrnCapWnd::Undo() {
  // history_ rewinds work_ and the selection in place, and SyncBase then makes base_ match what
  // the history now reports.
  const CCaptureHistory::UndoResult result = history_.Undo(work_, selection_);
  SyncBase();
  switch (result) {
    case CCaptureHistory::UndoResult::kStartOver:
      // kStartOver drops the selection and the tool windows and returns to choosing a region.
      SetMode(kModeNone);
      selection_ = working_ = RECT{};
      DestroyToolWindows();
      break;
    case CCaptureHistory::UndoResult::kUndoneToEmpty:
      // With no strokes left, the selected mode returns unless a tool is still on, which shows as
      // a visible pen window.
      if (!(pen_window_ && pen_window_->isVisible())) mode_ = kModeSelected;
      break;
    case CCaptureHistory::UndoResult::kUndone: break;
  }
}

void CScrnCapWnd::Redo() {
  const CCaptureHistory::RedoResult result = history_.Redo(work_, Normalized(selection_));
  SyncBase();
  // The edited mode is set only when no tool is on, so an active tool keeps its drawing mode after
  // a redo.
  if (result == CCaptureHistory::RedoResult::kRedone && !(pen_window_ && pen_window_->isVisible()))
    mode_ = kModeEdited;
}

// --- Keys -----------------------------------------------------------------

void CScrnCapWnd::keyPressEvent(QKeyEvent* event) {
  // The arrow bit is recorded before any early return, so Wheel sees held arrows in every mode.
  held_arrows_ |= ArrowBit(event->key());
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    SendMessage(hwnd(), WM_CAP_CANCEL, 0, 0);
    return;
  }
  // Until a region is selected, Escape is the only key that does anything.
  if (mode_ <= kModeNone) return;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    SendMessage(hwnd(), WM_CAP_FINISH, 0, 0);
  } else if ((key == Qt::Key_S && ctrl) || key == Qt::Key_F2) {
    SendMessage(hwnd(), WM_CAP_SAVE, 0, 0);
  } else if (key == Qt::Key_Z && ctrl) {
    SendMessage(hwnd(), WM_CAP_UNDO, 0, 0);
  } else if (key == Qt::Key_Y && ctrl) {
    SendMessage(hwnd(), WM_CAP_REDO, 0, 0);
  } else if (key == Qt::Key_F1) {
    SendMessage(hwnd(), WM_CAP_RESET, 0, 0);
  } else if (key >= Qt::Key_F3 && key <= Qt::Key_F7) {
    const int k = key - Qt::Key_F3;
    // On first, then the tool menu flips its button and answers with the
    // button's new state: a key toggles exactly like a click.
    SendMessage(hwnd(), WM_CAP_TOOL_RECT + static_cast<UINT>(k), static_cast<WPARAM>(0x72 + k), 0);
    if (tool_menu_)
      SendMessage(tool_menu_->hwnd(), WM_COMMAND, static_cast<WPARAM>(2 + k), 0);
  }
}

void CScrnCapWnd::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat releases are skipped, so a held arrow stays in held_arrows_ while its key repeats.
  if (!event->isAutoRepeat()) held_arrows_ &= ~ArrowBit(event->key());
  CWndImpl::keyReleaseEvent(event);
}

// --- Mouse ----------------------------------------------------------------

void CScrnCapWnd::UpdateCursor(int x, int y) {
  if (tool_menu_ && tool_menu_->isVisible()) {
    const QRect g = tool_menu_->geometry();
    // Over the tool menu the cursor is left as it is; the test is strict on all four sides.
    if (g.left() < x && x < g.left() + g.width() && g.top() < y && y < g.top() + g.height()) return;
  }
  const bool inside = StrictlyInside(selection_, x, y);
  if (inside) {
    // cursor_ persists between calls: inside the selection in other modes, or outside it while the
    // button is down, it keeps its last shape.
    if (mode_ == kModeSelected) cursor_ = Qt::SizeAllCursor;
    else if (mode_ >= kModeRect && mode_ <= kModeHighlight) cursor_ = Qt::CrossCursor;
  } else if (!button_down_) {
    cursor_ = kCursorCross;
  }
  if (mode_ == kModeSaving || mode_ == kModeEdited) cursor_ = Qt::ArrowCursor;
  if (cursor_ == kCursorNone) cursor_ = kCursorCross;
  if (mode_ == kModeSelected) {
    // In the selected mode hit_ is refreshed on every move, and mousePressEvent uses it to decide
    // whether a drag resizes the selection. An edge or corner then overrides the cursor chosen
    // above.
    hit_ = HitTest(Normalized(selection_), x, y);
    switch (hit_) {
      case kHitLeft: case kHitRight: cursor_ = Qt::SizeHorCursor; break;
      case kHitTop: case kHitBottom: cursor_ = Qt::SizeVerCursor; break;
      case kHitTopLeft: case kHitBottomRight: cursor_ = Qt::SizeFDiagCursor; break;
      case kHitTopRight: case kHitBottomLeft: cursor_ = Qt::SizeBDiagCursor; break;
      default: break;
    }
  }
  if (cursor_ == kCursorCross)
    setCursor(CrossHairCursor());
  else
    setCursor(QCursor(static_cast<Qt::CursorShape>(cursor_)));
}

void CScrnCapWnd::DrawStroke(int x0, int y0, int x1, int y1) {
  if (!graph_) return;
  // The highlighter is much wider than the pen: a pen size of 2 gives 2·4 + 5 = 13 pixels.
  const int width = mode_ == kModeHighlight ? pen_size_ * 4 + 5 : pen_size_;
  QPainter painter(&work_);
  // Whatever leaves the selection would be painted over by the dark outside.
  painter.setClipRect(ToQRect(selection_));
  graph_->Draw(painter, x0, y0, x1, y1, width, pen_colour_, Normalized(selection_));
}

void CScrnCapWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // During a resize, hit_ and the cursor stay fixed, so the edge being dragged cannot change under
  // the mouse.
  if (!(mode_ == kModeSelected && resizing_)) UpdateCursor(p.x(), p.y());
  if (mode_ == kModeNone) {
    if (!button_down_) {
      RECT found{};
      // Hovering picks the first candidate rectangle that strictly contains the mouse, or an empty
      // rectangle when none does.
      for (const RECT& c : candidates_)
        if (StrictlyInside(c, p.x(), p.y())) {
          found = c;
          break;
        }
      working_ = found;
      selection_ = Normalized(found);
    } else {
      // Dragging while choosing spans from the press point to the mouse; working_ keeps the raw
      // corners and selection_ the ordered ones.
      working_ = RECT{down_.x(), down_.y(), p.x(), p.y()};
      selection_ = Normalized(working_);
    }
    update();
    return;
  }
  if (!button_down_) return;
  if (mode_ == kModeSelected) {
    // Moves are measured from last_, which only advances when something changed.
    const int dx = p.x() - last_.x(), dy = p.y() - last_.y();
    bool changed = false;
    if (resizing_) {
      switch (hit_) {
        // Only the sides named by hit_ move in working_. For example, a left side at 100 dragged
        // by +30 becomes 130, and dragging it past the right side flips the selection once it is
        // normalized.
        case kHitLeft: working_.left += dx; break;
        case kHitTop: working_.top += dy; break;
        case kHitRight: working_.right += dx; break;
        case kHitBottom: working_.bottom += dy; break;
        case kHitTopLeft: working_.left += dx; working_.top += dy; break;
        case kHitTopRight: working_.right += dx; working_.top += dy; break;
        case kHitBottomLeft: working_.left += dx; working_.bottom += dy; break;
        case kHitBottomRight: working_.right += dx; working_.bottom += dy; break;
        default: break;
      }
      selection_ = Normalized(working_);
      // A zero width or height is widened by one pixel, so resizing never leaves the selection
      // empty.
      if (selection_.left == selection_.right) ++selection_.right;
      if (selection_.top == selection_.bottom) ++selection_.bottom;
      changed = true;
    } else if (StrictlyInside(selection_, last_.x(), last_.y())) {
      working_ = RECT{selection_.left + dx, selection_.top + dy, selection_.right + dx,
                      selection_.bottom + dy};
      selection_ = Normalized(working_);
      changed = true;
    }
    if (changed) {
      last_ = p;
      // The menu stays hidden while the selection changes; mouseReleaseEvent places it again.
      if (tool_menu_) tool_menu_->hide();
      update();
    }
    return;
  }
  if (mode_ >= kModeRect && mode_ <= kModeHighlight) {
    // Rectangle, ellipse and arrow redraw their whole shape from the snapshot on every move.
    // Scrawl and highlighter add one segment from the last point.
    if (mode_ <= kModeArrow) {
      // Rubber band: every position starts again from the picture before.
      QPainter restore(&work_);
      restore.setCompositionMode(QPainter::CompositionMode_Source);
      restore.drawImage(stroke_snapshot_.rect.topLeft(), stroke_snapshot_.pixels);
      restore.end();
      DrawStroke(down_.x(), down_.y(), p.x(), p.y());
    } else {
      DrawStroke(last_.x(), last_.y(), p.x(), p.y());
      last_ = p;
    }
    update();
  }
}

void CScrnCapWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (mode_ == kModeNone || mode_ == kModeSelected ||
      (mode_ >= kModeRect && mode_ <= kModeHighlight)) {
    down_ = last_ = p;
    button_down_ = true;
  }
  // hit_ comes from the last mouse move, so a press on an edge or corner starts a resize from the
  // current selection.
  if (mode_ == kModeSelected && hit_ != kHitNone) {
    working_ = selection_;
    resizing_ = true;
  }
  if (mode_ >= kModeRect && mode_ <= kModeHighlight) {
    // The snapshot of work_ under the selection is taken before any stroke pixel is painted. It
    // serves both as the rubber-band source and as the undo step, and each stroke gets a new shape
    // object.
    stroke_snapshot_ = CCaptureHistory::Take(work_, selection_);
    graph_ = CreateGraph(mode_);
  }
}

void CScrnCapWnd::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A right-button release closes the capture while choosing, resets when it happens outside the
  // selection, and does nothing inside it.
  if (event->button() == Qt::RightButton) {
    if (mode_ == kModeNone)
      close();
    else if (!StrictlyInside(selection_, p.x(), p.y()))
      SendMessage(hwnd(), WM_CAP_RESET, 0, 0);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const bool was_down = button_down_;
  button_down_ = false;
  resizing_ = false;
  hit_ = kHitNone;
  if (mode_ >= kModeRect && mode_ <= kModeHighlight) {
    // A release without a press in a tool mode records no stroke.
    if (!was_down) return;
    // Freehand tools add the last piece up to the release point; the shape tools already drew
    // their final form on the last move.
    if (mode_ >= kModeScrawl) DrawStroke(last_.x(), last_.y(), p.x(), p.y());
    // The snapshot goes into history as this stroke's undo step, and SyncBase follows because
    // recording can merge the oldest steps into the base.
    history_.Record(std::move(stroke_snapshot_));
    stroke_snapshot_ = {};
    SyncBase();
    update();
    return;
  }
  // A click without a drag over no candidate leaves an empty selection, so the mode stays as it
  // is.
  if (IsEmptyRect(selection_)) {
    update();
    return;
  }
  // The first release fixes the selection and shows the tool menu. After a move or resize, the
  // selection is brought back onto the screen and the menu is placed again.
  if (mode_ == kModeNone) {
    SetMode(kModeSelected);
    PlaceToolMenu();
  } else if (mode_ == kModeSelected) {
    if (ReachesOutside(selection_, Screen())) selection_ = ClampToScreen(selection_, Screen());
    PlaceToolMenu();
  }
  update();
}

void CScrnCapWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // A left double click in the selected mode or any later mode copies the selection and closes.
  if (event->button() == Qt::LeftButton && mode_ >= kModeSelected)
    SendMessage(hwnd(), WM_CAP_FINISH, 0, 0);
}

void CScrnCapWnd::wheelEvent(QWheelEvent* event) {
  if (mode_ != kModeSelected) return;
  Wheel(event->angleDelta().y(), event->modifiers() & Qt::ControlModifier);
}

void CScrnCapWnd::Wheel(int delta, bool ctrl) {
  const bool forward = delta > 0;
  // With Ctrl, each notch grows or shrinks every side by 2 pixels, so 100×80 becomes 104×84 going
  // forward. Shrinking stops once either side is under 6 pixels.
  if (ctrl) {
    RECT s = selection_;
    if (forward) {
      s = {s.left - 2, s.top - 2, s.right + 2, s.bottom + 2};
    } else {
      if (std::abs(s.bottom - s.top) < 6 || std::abs(s.right - s.left) < 6) return;
      s = {s.left + 2, s.top + 2, s.right - 2, s.bottom - 2};
    }
    selection_ = Normalized(s);
    if (ReachesOutside(selection_, Screen())) selection_ = ClampToScreen(selection_, Screen());
    // working_ follows, so a later wheel turn with an arrow held starts from the new selection.
    working_ = selection_;
    update();
    return;
  }
  // Without Ctrl, each held arrow moves its edge of working_ by one pixel: turning forward pushes
  // that edge outward and turning back pulls it in. With no arrow held, only the screen check
  // runs.
  if (held_arrows_ & kLeft) working_.left += forward ? -1 : 1;
  if (held_arrows_ & kUp) working_.top += forward ? -1 : 1;
  if (held_arrows_ & kRight) working_.right += forward ? 1 : -1;
  if (held_arrows_ & kDown) working_.bottom += forward ? 1 : -1;
  selection_ = Normalized(working_);
  if (ReachesOutside(selection_, Screen())) selection_ = ClampToScreen(selection_, Screen());
  update();
}

}  // namespace LM::capture
