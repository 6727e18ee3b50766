/*
 * Passes each view call on to the one image object and answers with a neutral value (false, 0,
 * null or kNone) when none is loaded. Load drops the old object, then tries a decoder made for the
 * host window and falls back to one made without it. It skips the fallback if the load was
 * cancelled or a JPEG, GIF or TIFF decoder counted damage. ZoomIn and ZoomOut pick a target level
 * and step, and AnimateZoomStep moves zoom_ toward it tick by tick. Paint and PaintFit record the
 * painted rectangle that HitTest and GetHalfImageSize read.
 */
#pragma once
// The image view of one picture: a facade over one image object that owns
// the zoom state, the frame counter of animated pictures, the background, the
// last painted rectangle and the information record.

#include <memory>
#include <string>

#include "platform/win/os/limited_child.h"
#include "render/views/frame_delay.h"
#include "render/views/image_object_factory.h"
#include "render/output/image_printer.h"
#include "render/views/image_view.h"
#include "render/views/image_view_impl.h"

namespace LM {

// The delay of a picture that is not multi-frame.
constexpr int kStillFrameDelayMs = 1000;

class CImageView final : public IImageView {
 public:
  // The factory is asked once per decoder role a load tries; a factory that yields no object makes
  // Load report kNotAPicture.
  explicit CImageView(COLORREF background, ImageObjectFactory factory = CreateImageObject);
  ~CImageView() override;
  CImageView(const CImageView&) = delete;
  CImageView& operator=(const CImageView&) = delete;

  int ResetEffect(int value) override;
  // A picture decoded before its window existed is handed to it here.
  void SetHostWindow(HWND window) override;
  bool LoadFromBitmap(HBITMAP bitmap) override;
  // Any earlier picture is gone even when this fails, and the reason stays readable through
  // GetLastFailure; success resets zoom to 1 and the frame to 0.
  bool Load(const std::wstring& path, unsigned flags) override;
  bool IsAnimated() override;
  bool IsMultiFrame() override;
  bool GetDisplaySize(SIZE* size) override;
  void SetBackgroundColor(COLORREF color) override;
  bool IsSupportedFile(const std::wstring& path) override;
  ImageFileInfo* GetImageInfo() override;
  // Draws at origin at the current zoom; PaintFit centres within box, shrinking but never
  // enlarging: 200x100 in a 100x100 box gives a 100x50 picture with its top at 25.
  bool Paint(HDC dc, const RECT* unused, const RECT* client, const POINT* origin,
             int unused2) override;
  bool PaintFit(HDC dc, const RECT* box) override;
  void ActualSize() override;
  bool FitToRect(const RECT* rect) override;
  // The next table level above the target, starting from the saved zoom after SaveZoom; the step
  // is the remaining distance over the animation divisor, never below the minimum step.
  bool ZoomIn(bool* more, int, const POINT*, const POINT*) override;
  bool ZoomOut(bool* more, int, const POINT*, const POINT*) override;
  bool Print(HWND owner) override;
  bool RotateLeft() override;
  bool RotateRight() override;
  bool FirstFrame() override;
  bool NextFrame() override;
  // Wraps both ways: with 5 frames, frame 1 and delta -3 give ((1-3)%5+5)%5 = 3.
  bool StepFrame(int delta) override;
  bool GetFrameInfo(int* current, int* count) override;
  int GetFrameDelay() override;
  bool CopyToClipboard(HWND owner) override;
  bool SetFrameBorder(bool on) override;
  int GetImageWidth() override;
  int GetImageHeight() override;
  double GetZoom() override { return zoom_; }
  bool SetDecoderOption(unsigned option, unsigned value) override;
  HBITMAP GetHBITMAP() override;
  bool HitTest(const POINT* point) override;
  void OnResize(const RECT* client) override;
  // True while zoom_ still moves; when drawn through GDI the target is reached in one call, and
  // the anchor is scaled by the new zoom over the old.
  bool AnimateZoomStep(int, bool zoomingIn, bool keepAnchor, const POINT* origin,
                       POINT* anchor) override;
  void UpdateDeviceSize() override;
  // False for an animated picture and for one whose pixel count passes a nonzero copy budget.
  bool IsDeviceReady() override;
  bool EnsureDevice() override;
  void SetUseDevice(bool use) override { useDevice_ = use; }
  BYTE GetUserFlag() override { return userFlag_; }
  void SetUserFlag(BYTE flag) override { userFlag_ = flag; }
  std::wstring* GetPath(std::wstring* out) override;
  bool SaveFrame(const std::wstring& path) override;
  bool Reserved42() override;
  int GetCurrentFrameNumber() override;
  POINT* GetHalfImageSize(POINT* out) override;
  void SaveZoom() override;
  void SetDeviceOption(int value) override;
  void SnapZoom(bool up) override;
  fipImage* CloneImage() override;
  std::shared_ptr<const fipImage> SharedPicture() override;
  PictureHandOver HandOverPicture() override;
  PictureHandOver HandOverPictureToWrite() override;
  fipImage* ScaledImage(int width, int height) override;
  void SetZoom(double zoom) override;
  ImageFailure GetLastFailure() override { return lastFailure_; }
  bool CommitRotation(RotationCommitReport report, bool wait) override;
  void ForgetRotation() override;
  void FileMoved(const std::wstring& path) override;
  ImageFailure TakeReducedNotice() override {
    return image_ ? image_->TakeReducedNotice() : ImageFailure::kNone;
  }
  ImageFailure TakeFrameNotice() override {
    return image_ ? image_->TakeFrameNotice() : ImageFailure::kNone;
  }
  // A load started while this cancel holds returns kCancelled before opening the file.
  void CancelLoad() override { loadCancel_.Cancel(); }

  // For the tests and the window code: the state behind the operations.
  double GetTargetZoom() const { return targetZoom_; }
  double GetZoomStep() const { return zoomStep_; }
  bool GetUseDevice() const { return useDevice_; }
  const RECT& GetPaintedRect() const { return paintedRect_; }
  IImageViewImpl* GetImageObject() const { return image_.get(); }

 private:
  ImageFailure LoadPicture(const std::wstring& path, unsigned flags);
  ImageFailure LoadWith(ImageObjectRole role, const std::wstring& path, unsigned flags);
  bool DrawPicture(HDC dc, const RECT& destination, const RECT& client);
  // Tells the image object the level it is heading for; the zoom operations
  // may run before a picture is loaded.
  void HandLevel(int level, bool zoomingIn);
  bool HasPictureSize();
  bool FitsDeviceTexture();
  bool ShowFrame(int index);

  ImageObjectFactory factory_;
  std::wstring path_;
  std::unique_ptr<IImageViewImpl> image_;
  // The zoom painted now; targetZoom_ below is where the animation stops.
  double zoom_ = 1.0;
  // At least 1 after a successful load, 0 before any.
  int frameCount_ = 0;
  int currentFrame_ = 0;
  bool frameBorder_ = false;
  // Emptied by every load and set only after a draw succeeds.
  RECT paintedRect_{};
  HWND hostWindow_ = nullptr;
  double targetZoom_ = 1.0;
  double zoomStep_ = 0.01;
  COLORREF background_;
  bool useDevice_ = false;
  BYTE userFlag_ = 0;
  std::unique_ptr<ImageFileInfo> info_;
  // Set by SaveZoom and cleared by the next ZoomIn or ZoomOut, which start from savedZoom_.
  bool restoreZoom_ = false;
  double savedZoom_ = 1.0;
  CImagePrinter printer_;
  ImageFailure lastFailure_ = ImageFailure::kNone;
  win::ChildCancel loadCancel_;
};

}  // namespace LM
