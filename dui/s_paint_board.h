#pragma once
// An annotation board: the user drags out rectangles, ellipses, lines,
// arrows or free-hand strokes, or clicks and types text, in one pen colour
// and width, over a canvas that keeps what was drawn. After each finished
// shape the canvas may be kept as a numbered PNG snapshot (in a history
// folder, or in memory without one) and undo goes back one snapshot.
//
// Attributes: "canHistory", "penWidth", "penColor" and "penType"
// ("rectangle", "circle", "line", "arrow", "free", "text").

#include <QImage>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "platform/soui/s_window.h"

namespace SOUI {

class SPaintBoard : public SWindow {
  SOUI_CLASS_NAME(SPaintBoard, SWindow, L"paintbar")
 public:
  enum Tool { kRectangle = 0, kCircle = 1, kLine = 2, kArrow = 3, kFree = 4, kText = 5 };
  // Snapshots kept without a history folder, oldest dropped first.
  static constexpr size_t kMemorySnapshots = 32;
  static constexpr UINT kCaretTimer = 1;

  SPaintBoard();
  ~SPaintBoard() override;
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                       BOOL loading) override;

  void SetTool(int tool);
  int GetTool() const { return tool_; }
  void SetPenWidth(int width);
  int GetPenWidth() const { return penWidth_; }
  int GetFontSize() const { return fontSize_; }
  void SetPenColor(COLORREF color);
  COLORREF GetPenColor() const { return penColor_; }
  void SetCanHistory(bool on) { canHistory_ = on; }
  // Creates the folder when missing; false when it cannot be made.
  bool SetHistoryFolder(const std::wstring& path);
  bool SaveSnapshot();
  void Undo();
  void Clear();
  void CommitText();

  const QImage& GetCanvas() const { return canvas_; }
  size_t GetSnapshotCount() const { return snapshots_.size(); }
  const std::wstring& GetPendingText() const { return pending_; }
  int GetCaretIndex() const { return caretIndex_; }
  // Deletes the snapshot files this board wrote, nothing else.
  void DeleteSnapshots();

 protected:
  void OnPaint(SRenderTarget* rt) override;
  void OnDestroy() override;
  void OnLButtonDown(UINT flags, QPoint pt) override;
  void OnLButtonUp(UINT flags, QPoint pt) override;
  void OnLButtonDblClk(UINT flags, QPoint pt) override;
  void OnMouseMove(UINT flags, QPoint pt) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnTimer(UINT id) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  struct Snapshot {
    QString path;  // empty: kept in memory
    QImage image;
  };
  QFont PenFont() const;
  int TextWidth(const std::wstring& text) const;
  bool EnsureCanvas();
  // Draws the shape under way with the board's corner at the origin.
  void DrawShape(QPainter* painter, bool caret);
  // Puts the finished shape into the canvas, then keeps a snapshot.
  void Commit(bool keepSnapshot);
  void StartText(QPoint at);
  void InsertText(const std::wstring& text);

  COLORREF penColor_ = 0xff0000ff;
  int penWidth_ = 2;
  int fontSize_ = 16;
  int tool_ = kLine;
  bool drawing_ = false;
  QPoint start_;
  QPoint end_;
  std::vector<QPoint> stroke_;
  std::wstring pending_;
  std::wstring composing_;
  QRect textBox_;
  bool caretVisible_ = false;
  QPoint caret_;
  int caretIndex_ = 0;
  QImage canvas_;
  std::deque<Snapshot> snapshots_;
  int counter_ = 0;
  bool canHistory_ = false;
  QString folder_;
};

}  // namespace SOUI
