#pragma once
// The capture window: covers the primary screen with its frozen, darkened
// picture; the user selects a rectangle (snapping to windows), moves and
// resizes it, draws on it with undo and redo, then copies or saves it.
// All coordinates are the window's own: the screen is {0, 0, width, height}.

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_history.h"
#include "capture/capture_messages.h"
#include "capture/capture_save.h"
#include "capture/igraph.h"
#include "capture/wnd_impl.h"

namespace LM::capture {

class CColorWnd;
class CToolWnd;

class CScrnCapWnd : public CWndImpl {
 public:
  // `frozen` is the screen as grabbed (any format; kept as RGB32);
  // `candidates` the snapping rectangles in window coordinates, screen last.
  CScrnCapWnd(const QImage& frozen, std::vector<RECT> candidates, SaveHooks save_hooks,
              std::size_t history_budget = CCaptureHistory::kDefaultBudgetBytes);
  ~CScrnCapWnd() override;

  // Each channel lowered by 50, stopping at 0; RGB32 in, RGB32 out.
  static QImage Darken(const QImage& picture);

  // Called once the selection went to the clipboard, before the window closes.
  void set_on_copied(std::function<void()> callback) { on_copied_ = std::move(callback); }

  int mode() const { return mode_; }
  RECT selection() const { return selection_; }
  int hit_code() const { return hit_; }
  int pen_size() const { return pen_size_; }
  COLORREF pen_colour() const { return pen_colour_; }
  CToolWnd* tool_menu() const { return tool_menu_; }
  CColorWnd* pen_window() const { return pen_window_; }
  const CCaptureHistory& history() const { return history_; }
  const QImage& work() const { return work_; }
  // What the window shows now: the darkened screen, the selection's
  // picture, the frame, handles and size label.
  QImage ComposeFrame() const;
  // What copying and saving take: the selection's pixels with the strokes,
  // never the frame, handles or label.
  QImage SelectionPicture() const;
  // Where the size label stands now (its box holds the whole text); empty
  // without a selection.
  QRect SizeLabelBox() const;
  // The shape of the cursor now: a Qt shape, or -1 for the cross-hair 164.
  int cursor_shape() const { return cursor_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  RECT Screen() const { return {0, 0, frozen_.width(), frozen_.height()}; }
  void SetMode(int mode);
  void Reset();
  void DestroyToolWindows();
  void PlaceToolMenu();
  void SwitchTool(UINT msg, WPARAM on);
  void Save();
  void Finish();
  void Undo();
  void Redo();
  void UpdateCursor(int x, int y);
  void DrawStroke(int x0, int y0, int x1, int y1);
  void Wheel(int delta, bool ctrl);
  void PaintDecorations(QPainter& painter) const;
  // Follows the history's base: the frozen screen, or it with the merged
  // oldest steps once the history passed its budget.
  void SyncBase();
  static QFont SizeLabelFont();
  QString SizeLabelText() const;

  QImage frozen_;
  QImage base_;  // what the selection shows without strokes in force
  std::uint64_t base_serial_ = 0;
  QImage dark_;
  QImage work_;
  std::vector<RECT> candidates_;
  SaveHooks save_hooks_;
  std::function<void()> on_copied_;

  CCaptureHistory history_;
  HistoryPicture stroke_snapshot_;
  std::unique_ptr<IGraph> graph_;

  QPoint down_;
  QPoint last_;
  bool button_down_ = false;
  bool resizing_ = false;
  int mode_ = kModeNone;
  int hit_ = 0;
  RECT selection_{};
  RECT working_{};
  CToolWnd* tool_menu_ = nullptr;
  CColorWnd* pen_window_ = nullptr;
  int pen_size_ = 1;
  COLORREF pen_colour_ = RGB(255, 0, 0);
  int cursor_ = -2;  // -2 none yet, -1 cross-hair 164, else a Qt::CursorShape
  unsigned held_arrows_ = 0;  // bit 0 Left, 1 Up, 2 Right, 3 Down
};

}  // namespace LM::capture
