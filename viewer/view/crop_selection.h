#pragma once
// The crop mode of the image view: a rectangle over the shown picture that
// the user moves and sizes by its handles, drawn over the dimmed picture
// with its size in picture pixels, and a bar under it whose "save as"
// writes that part of the picture to a new file. It has no window of its
// own: while active the view hands it its left button, its pointer moves
// and its paint. Coordinates are the view's client device pixels. UI thread
// only.

#include <memory>
#include <string>

#include <QImage>

#include "common/replace_file.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

class QPainter;
class fipImage;

namespace LM {

class CImagePreviewView;
class IInternalFiles;

class CCropSelection {
 public:
  enum HitCode : int {
    kOutside = 0,
    kInside = 1,
    kTopLeft = 2,
    kTopRight = 3,
    kBottomLeft = 4,
    kBottomRight = 5,
    kLeftEdge = 6,
    kRightEdge = 7,
    kTopEdge = 8,
    kBottomEdge = 9,
  };
  static constexpr int kUnset = -9999;
  static constexpr int kHandleSize = 7;
  // How far outside the selection its handles still take the pointer, and
  // the size of the corner squares and side strips inside that margin.
  static constexpr int kHitMargin = 12;
  static constexpr int kHitBand = 24;
  static constexpr int kMinSize = 18;
  static constexpr int kBarGap = 5;
  static constexpr COLORREF kHandleColor = RGB(0, 174, 255);
  static constexpr int kLabelFontPx = 12;

  // Why a save wrote nothing.
  enum class SaveResult {
    kSaved,
    kCancelled,
    kNoPicture,
    kNoPath,
    kEmptySelection,
    kUnknownFormat,
    kEncodeFailed,
    kWriteFailed,
    kDiskFull,
    kNameTaken,  // a new name and the free ones beside it were taken meanwhile
  };
  // The language key of the tip that says why a chosen name was not written;
  // empty for results that show no tip.
  static const wchar_t* SaveFailureTextKey(SaveResult result);

  CCropSelection();
  ~CCropSelection();
  CCropSelection(const CCropSelection&) = delete;
  CCropSelection& operator=(const CCropSelection&) = delete;

  // Active over the view's picture, with a selection of a quarter of it
  // starting at a quarter of its width and height; the bar, made on first
  // use, is placed and shown.
  void Start(CImagePreviewView* view, IInternalFiles* files);
  // Inactive, bar hidden.
  void End();
  bool IsActive() const { return active_; }

  int HitTest(POINT point) const;
  void MouseDown(POINT point);
  void MouseMove(POINT point);
  void MouseUp(POINT point);
  // After the view painted its picture.
  void Paint(QPainter& painter);
  // The picture moved or changed its size: the selection moves with the
  // picture's origin and keeps its size on screen.
  void FollowView();
  void PlaceBar();
  void ShowBar(bool show);

  // Asks for a name and starts the write of the selected part of the
  // picture off the window's thread; when it has ended, crop mode ends on a
  // written file and a tip says why of one not written, and the bar's busy
  // mark is cleared. True when a write was started.
  bool Save();
  SaveResult LastSaveResult() const { return lastSave_; }

  RECT Selection() const { return selection_; }
  RECT PictureRect() const { return picture_; }
  // "<width> x <height>" in picture pixels; empty without a picture.
  const std::wstring& Label() const { return label_; }
  int DragHandle() const { return dragHandle_; }
  bool IsDragging() const { return dragging_; }
  IViewCropBar* Bar() const { return bar_.get(); }
  // The selection in picture pixels, clamped to the picture; empty when
  // the zoom cannot be read.
  RECT CropRect() const;

 private:
  void SetCursorFor(int code);
  void ApplyMove(int dx, int dy);
  void UpdateLabel();
  double Zoom() const;
  SIZE DisplaySize() const;
  void Invalidate();
  // A length given in logical pixels, in the view's device pixels.
  int Scaled(int logical) const;
  // Without mayReplace the target is only ever created; savedAs receives
  // the path written.
  // broughtBack the files an interrupted save had hidden in the folder,
  // which this save put back; why the reason of a write that failed.
  struct CropWrite;
  // The end of a write, on the window's thread.
  void Written(const CropWrite& job);
  static SaveResult WriteCrop(const fipImage& shown, const RECT& crop, const std::wstring& target,
                              bool mayReplace, std::wstring* savedAs,
                              std::vector<std::wstring>* broughtBack, ReplaceFailure* why);

  RECT selection_{kUnset, kUnset, kUnset, kUnset};
  bool active_ = false;
  int dragHandle_ = kOutside;
  CImagePreviewView* view_ = nullptr;
  bool dragging_ = false;
  POINT lastDrag_{kUnset, kUnset};
  RECT picture_{};
  QImage dimming_;
  std::wstring label_;
  POINT origin_{};
  IInternalFiles* files_ = nullptr;
  std::unique_ptr<IViewCropBar> bar_;
  SaveResult lastSave_ = SaveResult::kCancelled;
  // A write of this selection's is under way: its end is told to it.
  bool writing_ = false;
};

}  // namespace LM
