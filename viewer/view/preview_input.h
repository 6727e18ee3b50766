#pragma once
// The image view's pointer and keyboard state: the cursor mode, a drag in
// progress, the modifiers of the last key, the hover zones that fade the
// arrows and the exit button in and out, and the dropping of key repeats
// that piled up while a step loaded its picture. UI thread only.

#include <cstdint>

#include <QCursor>
#include <QObject>
#include <QWidget>

#include "platform/win/win_types.h"

namespace LM {

class CPreviewPopupSet;

class CPreviewInput : public QObject {
 public:
  enum CursorMode : int { kCursorArrow = 0, kCursorZoomIn = 1, kCursorZoomOut = 2, kCursorPan = 3 };

  explicit CPreviewInput(QWidget& view);
  ~CPreviewInput() override;
  CPreviewInput(const CPreviewInput&) = delete;
  CPreviewInput& operator=(const CPreviewInput&) = delete;

  int CursorMode() const { return cursorMode_; }
  void SetCursorMode(int mode) { cursorMode_ = mode; }
  // The view's cursor for the mode: a hand over a pannable picture.
  void ApplyCursor();
  // The cursors of panning: grab while dragging, hand over a pannable
  // picture (the system's closed and open hands until set).
  void SetPanCursors(const QCursor& grab, const QCursor& hand);
  const QCursor& GrabCursor() const { return grab_; }
  const QCursor& HandCursor() const { return hand_; }

  bool IsDragging() const { return dragging_; }
  void BeginDrag(POINT point);
  void EndDrag() { dragging_ = false; }
  // How far the pointer moved since the last call.
  POINT DragTo(POINT point);

  bool IsTracking() const { return tracking_; }
  void SetTracking(bool tracking) { tracking_ = tracking; }
  bool IsWheelDialogOpen() const { return wheelDialogOpen_; }
  void SetWheelDialogOpen(bool open) { wheelDialogOpen_ = open; }
  Qt::KeyboardModifiers KeyModifiers() const { return keyModifiers_; }
  void SetKeyModifiers(Qt::KeyboardModifiers modifiers) { keyModifiers_ = modifiers; }

  // Drops the key events queued for the view, and those the window system
  // delivers until the event loop has gone round once. Returns at once:
  // nothing else runs inside the handler that asks for it.
  void DiscardPendingKeys();
  bool IsDiscardingKeys() const { return discarding_; }

  // The zones of a screen point over the view's rectangle (screen).
  static std::uint32_t HoverZones(const CPreviewPopupSet& popups, const RECT& view, POINT point,
                                  bool fullScreen);
  static void ApplyHoverZones(CPreviewPopupSet& popups, std::uint32_t flags, bool slideShow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StopDiscarding(int roundsLeft);

  QWidget& view_;
  int cursorMode_ = kCursorArrow;
  bool dragging_ = false;
  POINT lastMouse_{};
  bool tracking_ = false;
  bool wheelDialogOpen_ = false;
  Qt::KeyboardModifiers keyModifiers_;
  bool discarding_ = false;
  QCursor grab_{Qt::ClosedHandCursor};
  QCursor hand_{Qt::OpenHandCursor};
};

}  // namespace LM
