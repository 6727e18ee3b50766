/*
 * Keeps a canvas image the size of the client area, draws the shape under way over it while
 * painting, and burns that shape into the canvas on button release through Commit. Mouse handlers
 * record start_, end_ and stroke_ relative to the client. In text mode the board instead collects
 * pending_ and input-method composing_ behind a blinking caret until CommitText. Each commit may
 * append a snapshot, in memory or as a PNG in folder_, and Undo restores the second newest. A
 * change of client size recreates the canvas blank.
 */
#include "dui/s_paint_board.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// COLORREF keeps red in the low byte and alpha in the top byte, so the bytes are taken out in that
// order.
QColor FromRgba(COLORREF c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24); }

QString FromWide(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

SPaintBoard::SPaintBoard() {
  // Input methods stay off until SetTool switches to the text tool.
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

SPaintBoard::~SPaintBoard() { DeleteSnapshots(); }

HRESULT SPaintBoard::SetAttribute(const std::wstring& name, const std::wstring& value,
                                  BOOL loading) {
  const std::wstring key = ToLowerAscii(name);
  if (key == L"canhistory") {
    const std::wstring lower = ToLowerAscii(value);
    // Any value other than "0" or "false", in any case, turns history on.
    canHistory_ = !(lower == L"0" || lower == L"false");
  } else if (key == L"penwidth") {
    int width = 0;
    if (!ParseInt(value, &width)) return E_INVALIDARG;
    // Unlike SetPenWidth, this leaves fontSize_ unchanged.
    penWidth_ = width;
  } else if (key == L"pencolor") {
    if (TrimBlanks(value).empty()) return E_INVALIDARG;
    penColor_ = SApplication::ColorFromValue(value);
  } else if (key == L"pentype") {
    static const wchar_t* const kTypes[] = {L"rectangle", L"circle", L"line",
                                            L"arrow",     L"free",   L"text"};
    // Matched case-sensitively; the position in the list is the Tool value, so "arrow" gives 3,
    // kArrow.
    const auto found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [&](const wchar_t* type) { return value == type; });
    if (found == std::end(kTypes)) return E_INVALIDARG;
    tool_ = static_cast<int>(found - std::begin(kTypes));
  } else {
    return SWindow::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, S_OK);
}

void SPaintBoard::SetTool(int tool) {
  // Pending text is drawn into the canvas before any tool change, even to text again, and any
  // shape under way is dropped.
  if (tool_ == kText) CommitText();
  drawing_ = false;
  if (tool_ == kText && tool != kText) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    KillTimer(kCaretTimer);
    caretVisible_ = false;
  }
  if (tool == kText && tool_ != kText) {
    SetTimer(kCaretTimer, 500);
    setFocus(Qt::OtherFocusReason);
    setAttribute(Qt::WA_InputMethodEnabled, true);
  }
  tool_ = tool;
}

void SPaintBoard::SetPenWidth(int width) {
  penWidth_ = width;
  // Text size follows the pen: width 2 gives 16 pixels, width 3 gives 24.
  fontSize_ = 8 * width;
}

void SPaintBoard::SetPenColor(COLORREF color) { penColor_ = color; }

bool SPaintBoard::SetHistoryFolder(const std::wstring& path) {
  const QString folder = FromWide(path);
  // An empty path sends snapshots to memory; a folder that cannot be created leaves the old
  // setting in place.
  if (!folder.isEmpty() && !QDir().mkpath(folder)) return false;
  folder_ = folder;
  return true;
}

bool SPaintBoard::SaveSnapshot() {
  if (canvas_.isNull()) return false;
  if (folder_.isEmpty()) {
    snapshots_.push_back({QString(), canvas_.copy()});
    counter_++;
    // Beyond kMemorySnapshots the oldest is dropped, so without a folder at most 32 states are
    // kept.
    if (snapshots_.size() > kMemorySnapshots) snapshots_.pop_front();
    return true;
  }
  // A file already there is someone else's: take the next free number.
  for (int tries = 0; tries < 1000; ++tries) {
    const QString path = QDir(folder_).filePath(QString::number(counter_++) + ".png");
    QFile file(path);
    // NewOnly refuses existing files; only that case moves on to the next number, up to 1000
    // tries, while other open errors end the save.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFile::exists(path)) continue;
      return false;
    }
    if (!canvas_.save(&file, "PNG")) {
      file.close();
      // A half-written file is removed so it never enters the snapshot list.
      file.remove();
      return false;
    }
    snapshots_.push_back({path, QImage()});
    return true;
  }
  return false;
}

void SPaintBoard::Undo() {
  // While text is being typed, undo discards that text only and leaves the canvas and snapshots
  // unchanged.
  if (tool_ == kText && !pending_.empty()) {
    pending_.clear();
    composing_.clear();
    drawing_ = false;
    Invalidate();
    return;
  }
  if (canvas_.isNull() || snapshots_.size() < 2) return;
  // The newest snapshot holds the current canvas, so the one before it is the state to go back to.
  const Snapshot before = snapshots_[snapshots_.size() - 2];
  QImage image = before.path.isEmpty() ? before.image : QImage(before.path);
  if (image.isNull()) return;
  // Both leave the list, so their files go too: the restored canvas is
  // written again as the newest.
  for (int i = 0; i < 2; ++i) {
    if (!snapshots_.back().path.isEmpty()) QFile::remove(snapshots_.back().path);
    snapshots_.pop_back();
  }
  // Converting keeps the format the canvas is created with, whatever format the file loaded in.
  canvas_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  drawing_ = false;
  // Saving again puts the restored state back as the newest, so the next undo steps back once
  // more.
  if (canHistory_) SaveSnapshot();
  Invalidate();
}

void SPaintBoard::Clear() {
  if (canvas_.isNull()) return;
  // Clearing takes no snapshot, and fills with a nearly transparent white rather than the black a
  // new canvas gets.
  canvas_.fill(QColor(255, 255, 255, 1));
  drawing_ = false;
  Invalidate();
}

void SPaintBoard::CommitText() {
  if (tool_ != kText || pending_.empty()) return;
  // Commit only draws while drawing_ is set, so it is raised for this one call.
  drawing_ = true;
  Commit(canHistory_);
  pending_.clear();
  composing_.clear();
  drawing_ = false;
  Invalidate();
}

QFont SPaintBoard::PenFont() const {
  QFont font(QStringLiteral("微软雅黑"));
  // Clamped to 1 pixel so a zero or negative size still gives a usable font.
  font.setPixelSize(std::max(1, fontSize_));
  font.setWeight(QFont::Medium);
  return font;
}

int SPaintBoard::TextWidth(const std::wstring& text) const {
  return QFontMetrics(PenFont()).horizontalAdvance(FromWide(text));
}

bool SPaintBoard::EnsureCanvas() {
  const QSize size = GetClientRect().size();
  if (size.isEmpty()) return false;
  // At the same size the canvas and its contents stay; a new size starts a fresh, nearly
  // transparent canvas that is snapshotted at once.
  if (!canvas_.isNull() && canvas_.size() == size) return true;
  canvas_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  canvas_.fill(QColor(0, 0, 0, 1));
  SaveSnapshot();
  return true;
}

void SPaintBoard::DrawShape(QPainter* painter, bool caret) {
  // Only arrows and free-hand strokes are anti-aliased; rectangles, ellipses and straight lines
  // stay sharp.
  painter->setRenderHint(QPainter::Antialiasing, tool_ == kArrow || tool_ == kFree);
  const QColor color = FromRgba(penColor_);
  QPen pen(color, penWidth_);
  pen.setJoinStyle(Qt::MiterJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Outlines stay inside the rectangle, as a pen drawn inside the frame.
  const double half = penWidth_ / 2.0;
  // A pen of width 4 insets each side by 2, so the stroke's outer edge meets the dragged corners.
  const QRectF frame = QRectF(QRect(start_, end_).normalized()).adjusted(half, half, -half, -half);
  switch (tool_) {
    case kRectangle:
      painter->drawRect(frame);
      break;
    case kCircle:
      painter->drawEllipse(frame);
      break;
    case kLine:
      painter->drawLine(start_, end_);
      break;
    case kArrow: {
      const double width = 2.0 * penWidth_;
      const QLineF line(start_, end_);
      // Pen width 2 gives a shaft 4 wide and a head 16 long and 16 across; on a line shorter than
      // the head, the base falls at the start point.
      const double head = 4 * width;
      if (line.length() > 0) {
        const QPointF unit = (line.p2() - line.p1()) / line.length();
        const QPointF normal(-unit.y(), unit.x());
        const QPointF base = line.p2() - unit * std::min(head, line.length());
        // Flat caps keep the shaft from poking past the base into the tip.
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(line.p1(), base);
        QPainterPath tip;
        tip.moveTo(line.p2());
        tip.lineTo(base + normal * head / 2);
        tip.lineTo(base - normal * head / 2);
        tip.closeSubpath();
        painter->fillPath(tip, color);
      }
      break;
    }
    case kFree:
      if (stroke_.size() > 1) painter->drawPolyline(stroke_.data(), static_cast<int>(stroke_.size()));
      break;
    case kText: {
      std::wstring shown = pending_;
      // Composing text is shown at the caret but stays out of pending_ until the input method
      // commits it.
      shown.insert(std::min<size_t>(caretIndex_, shown.size()), composing_);
      const QFont font = PenFont();
      const QFontMetrics metrics(font);
      const QString text = FromWide(shown);
      textBox_.setWidth(metrics.horizontalAdvance(text));
      textBox_.setHeight(std::max(metrics.height(), fontSize_));
      // When the shape is burnt into the canvas, caret is false, so the caret never lands in the
      // picture.
      if (caret && caretVisible_) {
        painter->setPen(QPen(Qt::black, penWidth_));
        painter->drawLine(caret_, caret_ + QPoint(0, fontSize_));
      }
      painter->setPen(color);
      painter->setFont(font);
      painter->drawText(textBox_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
      break;
    }
    default:
      break;
  }
}

void SPaintBoard::Commit(bool keepSnapshot) {
  // A null or wrongly sized canvas is made first, and making one takes a snapshot itself.
  if (!EnsureCanvas()) return;
  if (drawing_) {
    QPainter painter(&canvas_);
    DrawShape(&painter, false);
  }
  if (keepSnapshot) SaveSnapshot();
  stroke_.clear();
}

void SPaintBoard::OnPaint(SRenderTarget* rt) {
  const QRect client = GetClientRect();
  if (!EnsureCanvas()) return;
  // The canvas is stretched over the whole client rectangle.
  rt->DrawBitmap(client, canvas_, canvas_.rect(), 255, SRenderTarget::Expand::Stretch, false);
  if (!drawing_) return;
  QPainter* painter = rt->GetPainter();
  painter->save();
  // Shape points are client-relative, so the painter is moved to the client corner.
  painter->translate(client.topLeft());
  DrawShape(painter, true);
  painter->restore();
}

void SPaintBoard::OnDestroy() {
  DeleteSnapshots();
  SWindow::OnDestroy();
}

void SPaintBoard::DeleteSnapshots() {
  // Only file snapshots are deleted from disk; memory ones are simply dropped.
  for (const Snapshot& snapshot : snapshots_) {
    if (!snapshot.path.isEmpty()) QFile::remove(snapshot.path);
  }
  snapshots_.clear();
}

void SPaintBoard::OnLButtonDown(UINT flags, QPoint pt) {
  SWindow::OnLButtonDown(flags, pt);
  // Positions are kept relative to the client area.
  start_ = end_ = pt - GetClientRect().topLeft();
  // The text tool starts nothing on press; the text is placed on release.
  if (tool_ != kText) {
    drawing_ = true;
    stroke_.assign(1, start_);
  }
}

void SPaintBoard::OnMouseMove(UINT flags, QPoint pt) {
  SWindow::OnMouseMove(flags, pt);
  if (!drawing_ || tool_ == kText) return;
  end_ = pt - GetClientRect().topLeft();
  // Free-hand keeps every point; the other tools use only start_ and end_.
  if (tool_ == kFree) stroke_.push_back(end_);
  Invalidate();
}

void SPaintBoard::OnLButtonUp(UINT flags, QPoint pt) {
  SWindow::OnLButtonUp(flags, pt);
  if (tool_ == kText) {
    CommitText();
    // Each click in text mode commits the earlier text and opens a new, empty line at the click.
    StartText(pt - GetClientRect().topLeft());
  } else if (drawing_) {
    Commit(canHistory_);
    drawing_ = false;
  }
  Invalidate();
}

void SPaintBoard::OnLButtonDblClk(UINT, QPoint) {}

void SPaintBoard::StartText(QPoint at) {
  caret_ = at;
  textBox_ = QRect(at, QSize(0, fontSize_));
  caretIndex_ = 0;
  caretVisible_ = true;
  // drawing_ makes OnPaint draw the text and caret over the canvas.
  drawing_ = true;
}

void SPaintBoard::InsertText(const std::wstring& text) {
  if (text.empty()) return;
  // Clamps the index when it lies past the end of the text.
  caretIndex_ = std::min<int>(caretIndex_, static_cast<int>(pending_.size()));
  pending_.insert(caretIndex_, text);
  // The caret's pixel position moves by the width of the inserted text alone; the whole line is
  // not measured again.
  caret_.rx() += TextWidth(text);
  caretIndex_ += static_cast<int>(text.size());
}

void SPaintBoard::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (tool_ != kText) return SWindow::OnChar(ch, repeat, flags);
  if (ch == VK_BACK) {
    if (caretIndex_ > 0) {
      // The caret moves back by the width of the erased character.
      caret_.rx() -= TextWidth(pending_.substr(caretIndex_ - 1, 1));
      pending_.erase(caretIndex_ - 1, 1);
      --caretIndex_;
    }
  } else if (ch <= 255) {
    // Only codes up to 255 are inserted here; higher ones are dropped.
    InsertText(std::wstring(1, static_cast<wchar_t>(ch)));
  }
  drawing_ = caretVisible_ = true;
  Invalidate();
  // The base handler still sees every character.
  SWindow::OnChar(ch, repeat, flags);
}

void SPaintBoard::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (tool_ == kText) {
    if (vk == VK_LEFT && caretIndex_ > 0) {
      --caretIndex_;
      // Arrow keys move the index by one character and the caret by that character's width.
      caret_.rx() -= TextWidth(pending_.substr(caretIndex_, 1));
    } else if (vk == VK_RIGHT && caretIndex_ < static_cast<int>(pending_.size())) {
      caret_.rx() += TextWidth(pending_.substr(caretIndex_, 1));
      ++caretIndex_;
    }
    drawing_ = caretVisible_ = true;
    Invalidate();
  }
  SWindow::OnKeyDown(vk, repeat, flags);
}

void SPaintBoard::inputMethodEvent(QInputMethodEvent* event) {
  if (tool_ != kText) return SWindow::inputMethodEvent(event);
  // Each event replaces the previous preedit string; only the commit string enters pending_.
  composing_ = event->preeditString().toStdWString();
  const std::wstring result = event->commitString().toStdWString();
  if (!result.empty()) {
    InsertText(result);
    qDebug().noquote() << QString::fromStdWString(result);
  }
  drawing_ = caretVisible_ = true;
  Invalidate();
  event->accept();
}

QVariant SPaintBoard::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) {
    // The candidate window opens below the caret.
    return QRect(caret_ + QPoint(0, fontSize_), QSize(1, 1));
  }
  return SWindow::inputMethodQuery(query);
}

void SPaintBoard::OnTimer(UINT id) {
  if (id != kCaretTimer) return SWindow::OnTimer(id);
  // Every 500 ms tick flips the caret while typing; under any other tool it stays hidden.
  caretVisible_ = tool_ == kText ? !caretVisible_ : false;
  Invalidate();
}

}  // namespace SOUI
