#pragma once
// The navigator: while the picture is larger than the image view, a small
// popup near the view's lower-right corner shows a thumbnail of the whole
// picture, dims it with a tiled pattern except for the visible part, which
// it frames in forest green, and shows the zoom in its title. A press on the
// thumbnail centres the view there; dragging the frame scrolls the view.
//
// A translucent child overlay of the main window (see overlay_placement.h):
// a drag on its caption moves it inside the window, and it keeps its place
// relative to the view until it is hidden. Its "aerial_view" control paints
// and takes the mouse through IAerialView. UI thread only.

#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include "dui/aerial_view.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/win_types.h"
#include "viewer/view/preview_popups.h"

class QObject;

namespace LM {

class CImagePreviewView;
class IImageView;

// What the navigator needs of the view it serves.
class IAerialViewOwner {
 public:
  virtual ~IAerialViewOwner() = default;
  virtual HWND Hwnd() const = 0;
  virtual IImageView* CurrentImage() const = 0;
  virtual std::wstring CurrentPath() const = 0;
  // {0, 0} without a picture.
  virtual SIZE DisplaySize() const = 0;
  // Where the picture's top-left corner sits in the view.
  virtual POINT Origin() const = 0;
  // Moves the picture and repaints the view.
  virtual void SetOrigin(POINT origin) = 0;
  virtual SIZE ClientSize() const = 0;
  // In screen coordinates.
  virtual RECT WindowRect() const = 0;
  virtual void Focus() = 0;
};

class CAerialViewWnd : public SOUI::SHostWnd, public IAerialView, public IViewNavigator {
 public:
  static constexpr const wchar_t* kLayout = L"LAYOUT:XML_AERIAL_VIEW_WND";
  static constexpr const wchar_t* kControlName = L"aerial_view";
  static constexpr const wchar_t* kTitleName = L"txt_title";
  static constexpr UINT kRefreshTimer = 1000;
  static constexpr UINT kRefreshMs = 10;
  static constexpr QRgb kFrameColor = 0xFF228B22;

  explicit CAerialViewWnd(CImagePreviewView* view);
  explicit CAerialViewWnd(std::unique_ptr<IAerialViewOwner> owner);
  ~CAerialViewWnd() override;

  // Creates the hidden navigator over the owner's top-level window. False
  // when it exists already or the owner's window is not a live widget.
  bool CreateOverlay();

  // IViewNavigator: the view's navigator timer.
  void ShowOrRefresh() override;
  void Hide() override;
  bool IsShown() const override { return shown_; }
  // The caption's language reference follows a switch.
  void RefreshTexts() override;
  void PlaceInView(const RECT& viewRect) override { Reposition(&viewRect); }
  RECT WindowRect() const override;

  // After the view moved: keeps the offset of the last move, else takes the
  // view's lower-right corner, clear of the arrows unless the user dragged
  // it there. False while hidden.
  bool Reposition(const RECT* viewRect);
  // Where a navigator asked for at `asked` goes so that it lies in the view
  // and covers neither arrow: there when it is clear of them, else below the
  // next arrow, else beside it; all in screen coordinates.
  static QPoint ClearOfArrows(const RECT& viewRect, const QRect& asked);

  // IAerialView.
  void Paint(HDC dc, const RECT* rect) override;
  bool OnLButtonDown(const POINT* point) override;
  bool OnMouseMove(const POINT* point) override;
  bool OnLButtonUp() override;

  bool IsDragging() const { return dragging_; }
  // Null until a thumbnail was made for this showing.
  const QImage& Thumbnail() const { return thumbnail_; }
  // The visible part in thumbnail pixels; empty without a picture.
  QRectF Viewport() const;
  // The thumbnail's rectangle inside the control, as painted.
  QRect ThumbnailRect() const;
  std::wstring Title() const;
  // The position relative to the view at the last move; (-1, -1) before.
  QPoint Offset() const { return QPoint(offsetX_, offsetY_); }
  SOUI::CAerialView* Control() const { return control_; }

 protected:
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                            DWORD msgMapId = 0) override;
  BOOL OnInitDialog(HWND focus, LPARAM lParam) override;

 private:
  class CaptionDrag;

  // False when the control or the picture has no size.
  bool ComputeThumbnailSize(float* width, float* height) const;
  void MakeThumbnail();
  void UpdateViewport();
  void UpdateTitle();
  void OnMove();
  void MoveInsideParent(QPoint topLeft);
  // The control's point in the painted thumbnail's pixels.
  QPointF ToThumbnail(const POINT& point) const;
  // Thumbnail pixels per display pixel; 0 without a picture.
  double Ratio() const;
  // What a paint draws: the thumbnail and the frame on it.
  struct Painted {
    qint64 thumbnail = 0;
    QRectF viewport;
    bool operator==(const Painted&) const = default;
  };
  Painted WhatPaints() const { return Painted{thumbnail_.cacheKey(), Viewport()}; }

  std::unique_ptr<IAerialViewOwner> owner_;
  SOUI::CAerialView* control_ = nullptr;
  SOUI::SWindow* title_ = nullptr;
  int offsetX_ = -1;
  int offsetY_ = -1;
  // Moved by a drag on its caption since it was shown.
  bool placedByUser_ = false;
  std::wstring path_;
  QImage thumbnail_;
  // The picture whose thumbnail could not be made (memory short, a kind the
  // scaler does not take): each try copies the whole picture, so it is not
  // tried again on every tick, only for another picture or after a hide.
  const IImageView* thumbnailFailedFor_ = nullptr;
  QPixmap pattern_;
  bool shown_ = false;
  bool hasViewport_ = false;
  float viewX_ = 0;
  float viewY_ = 0;
  float viewWidth_ = 0;
  float viewHeight_ = 0;
  POINT lastDrag_{};
  bool needsPlacing_ = true;
  UINT_PTR refreshTimer_ = 0;
  // What the last paint drew: a tick repaints only what changed since, as
  // each paint of this overlay repaints the view beneath it too.
  std::optional<Painted> painted_;
  bool dragging_ = false;
  std::unique_ptr<CaptionDrag> captionDrag_;
};

}  // namespace LM
