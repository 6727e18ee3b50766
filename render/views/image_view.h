#pragma once
// The one object the viewer holds per shown picture, made by
// ILumoblit::CreateImageView. The image loader binds it to the view window
// and loads the file; afterwards the view window paints, zooms, rotates,
// animates and copies through it on the UI thread. Deleting it ends the
// picture. Operations keep their slot order.

#include <memory>
#include <string>

#include "platform/win/win_types.h"
#include "platform/win/ui/render_types.h"
#include "render/output/picture_hand_over.h"
#include "render/shared/image_failure.h"

class fipImage;

namespace LM {

class ImageFileInfo;

class IImageView {
 public:
  // Releases the device's optional effect; 0 without a picture.
  virtual int ResetEffect(int value) = 0;
  // The view window; must precede Load.
  virtual void SetHostWindow(HWND window) = 0;
  virtual bool LoadFromBitmap(HBITMAP bitmap) = 0;
  // flags reach only the FreeImage decoder (6 for a full picture, 0x8000 for
  // the header alone).
  virtual bool Load(const std::wstring& path, unsigned flags) = 0;
  virtual bool IsAnimated() = 0;
  virtual bool IsMultiFrame() = 0;
  // The picture's size times the zoom, truncated; false without a picture.
  virtual bool GetDisplaySize(SIZE* size) = 0;
  virtual void SetBackgroundColor(COLORREF color) = 0;
  // Whether FreeImage recognises the file's content.
  virtual bool IsSupportedFile(const std::wstring& path) = 0;
  // Owned by the view; null without a picture or path.
  virtual ImageFileInfo* GetImageInfo() = 0;
  virtual bool Paint(HDC dc, const RECT* unused, const RECT* client, const POINT* origin,
                     int unused2) = 0;
  // The picture fitted into the box, never enlarged.
  virtual bool PaintFit(HDC dc, const RECT* box) = 0;
  virtual void ActualSize() = 0;
  virtual bool FitToRect(const RECT* rect) = 0;
  virtual bool ZoomIn(bool* more, int unused, const POINT* unused2, const POINT* unused3) = 0;
  virtual bool ZoomOut(bool* more, int unused, const POINT* unused2, const POINT* unused3) = 0;
  virtual bool Print(HWND owner) = 0;
  virtual bool RotateLeft() = 0;
  virtual bool RotateRight() = 0;
  virtual bool FirstFrame() = 0;
  virtual bool NextFrame() = 0;
  virtual bool StepFrame(int delta) = 0;
  virtual bool GetFrameInfo(int* current, int* count) = 0;
  // Milliseconds until the next frame.
  virtual int GetFrameDelay() = 0;
  virtual bool CopyToClipboard(HWND owner) = 0;
  virtual bool SetFrameBorder(bool on) = 0;
  virtual int GetImageWidth() = 0;
  virtual int GetImageHeight() = 0;
  virtual double GetZoom() = 0;
  virtual bool SetDecoderOption(unsigned option, unsigned value) = 0;
  // A new bitmap of the current frame, owned by the caller.
  virtual HBITMAP GetHBITMAP() = 0;
  // Inside the painted rectangle, all four edges included.
  virtual bool HitTest(const POINT* point) = 0;
  virtual void OnResize(const RECT* client) = 0;
  // One tick of the zoom animation; true while the zoom still moves. On
  // return *anchor holds where the picture's origin has to go.
  virtual bool AnimateZoomStep(int unused, bool zoomingIn, bool keepAnchor, const POINT* origin,
                               POINT* anchor) = 0;
  virtual void UpdateDeviceSize() = 0;
  virtual bool IsDeviceReady() = 0;
  virtual bool EnsureDevice() = 0;
  virtual void SetUseDevice(bool use) = 0;
  // A byte kept for the caller; the library never reads it.
  virtual BYTE GetUserFlag() = 0;
  virtual void SetUserFlag(BYTE flag) = 0;
  virtual std::wstring* GetPath(std::wstring* out) = 0;
  // Reserved: writes nothing, always true.
  virtual bool SaveFrame(const std::wstring& path) = 0;
  virtual bool Reserved42() = 0;
  // The zero-based frame of a multi-frame picture, else 1.
  virtual int GetCurrentFrameNumber() = 0;
  // Half the painted rectangle's width and height.
  virtual POINT* GetHalfImageSize(POINT* out) = 0;
  // The next ZoomIn or ZoomOut starts from the zoom of this moment.
  virtual void SaveZoom() = 0;
  virtual void SetDeviceOption(int value) = 0;
  // The next level up or down at once, without animation.
  virtual void SnapZoom(bool up) = 0;
  // A new copy of the current picture, owned by the caller; null without one.
  virtual fipImage* CloneImage() = 0;
  virtual void SetZoom(double zoom) = 0;
  // Why the last load or rotation failed; kNone after a success.
  virtual ImageFailure GetLastFailure() = 0;
  // Writes the turn still pending (the net turn since the load or the last
  // commit) into the file, off the calling thread; the viewer calls it
  // whenever it leaves the picture. False when there is nothing to write
  // (no net turn, or a turn the file cannot take, told at the click); else
  // `report` hears the result once, on the writing thread. With `wait` the
  // call returns once the write has ended. Nothing is ever written without
  // a commit.
  virtual bool CommitRotation(RotationCommitReport report, bool wait) = 0;
  // The caller saved the picture as shown over its own file: the pending
  // turn is in the file already and is dropped.
  virtual void ForgetRotation() = 0;
  // A small overview of the current picture (width x height, bicubic),
  // owned by the caller; null without one. Made without a full-size copy
  // wherever the decoder allows it.
  virtual fipImage* ScaledImage(int width, int height) = 0;
  // Another program renamed the picture's file: its information, its turns
  // and their writes go to the file under `path` from now on.
  virtual void FileMoved(const std::wstring& /*path*/) {}
  // Why the picture is shown from a reduced decode for good, the full one
  // being out of reach (kOutOfMemory: memory is short); told once per
  // picture, kNone on every other call. The view asks after it painted.
  virtual ImageFailure TakeReducedNotice() { return ImageFailure::kNone; }
  // Why a frame of the animation could not be made (kDamaged: the file
  // cannot give it); told once per picture, kNone on every other call. The
  // view asks after each frame change.
  virtual ImageFailure TakeFrameNotice() { return ImageFailure::kNone; }
  // From any thread, while Load runs on another: the picture is no longer
  // wanted. A decode helper working for it is killed at once and Load fails
  // with kCancelled; the view loads nothing after that.
  virtual void CancelLoad() {}
  // The current picture as shown (turned), shared read-only; null without
  // one. Work that hands the picture elsewhere (a save, a crop's write)
  // reads it on its own thread: nothing of its size is copied on the
  // window's thread, and the view may turn or leave the picture meanwhile.
  virtual std::shared_ptr<const fipImage> SharedPicture() { return nullptr; }
  // The current picture as shown (turned) for work on another thread,
  // which reads it there with PictureHandOver::Get: whatever decoder showed
  // it, nothing of its size is copied or converted on the window's thread.
  virtual PictureHandOver HandOverPicture() { return SharedPicture(); }
  // The same for a file written from it (Save as, a crop's write): its
  // samples as deep as its file holds them, where the view holds them
  // narrowed to what the screen shows.
  virtual PictureHandOver HandOverPictureToWrite() { return HandOverPicture(); }
  virtual ~IImageView() = default;
};

}  // namespace LM
