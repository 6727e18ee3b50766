#pragma once
// The internal interface between the image view facade and the objects that
// decode and draw one picture. Operations keep their slot order; an object is
// created with new and released through the virtual destructor by its owner.
// Operations other than the loads and SetHostWindow are called only after a
// successful load.

#include <memory>
#include <string>

#include "platform/win/win_types.h"
#include "platform/win/ui/render_types.h"
#include "render/shared/image_failure.h"
#include "render/views/metadata_map.h"
#include "render/output/picture_hand_over.h"
#include "render/turns/pending_turn.h"

// FreeImagePlus picture; CloneImage hands out a new one owned by the caller.
class fipImage;

namespace LM {

// Results of IImageViewImpl::GetKind.
enum ImageKind : int {
  kImageKindGdiPlus = 0,
  kImageKindDirect3D = 2,
  kImageKindFreeImage = 3,
};

class IImageViewImpl {
 public:
  // Releases the picture and everything the object owns.
  virtual ~IImageViewImpl() = default;

  virtual int GetKind() = 0;
  // The window the object draws for.
  virtual void SetHostWindow(HWND window) = 0;
  // Decodes a picture held in memory; the path is only remembered.
  virtual bool LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                              unsigned flags) = 0;
  // Replaces the picture by a bitmap.
  virtual bool LoadFromBitmap(HBITMAP bitmap) = 0;
  virtual bool Load(const std::wstring& path, unsigned flags) = 0;
  // Size in pixels of the current frame; 0 without a picture.
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  // Frames meant to be played.
  virtual bool IsAnimated() = 0;
  // GetFrameCount() > 1.
  virtual bool IsMultiFrame() = 0;
  // Number of frames; 0 means a single picture.
  virtual int GetFrameCount() = 0;
  // Delay in milliseconds of the current frame; 100 when the index is out of range.
  virtual int GetFrameDelay() = 0;
  // Makes that frame current; the index must lie below the frame count.
  virtual bool SelectFrame(int index) = 0;
  virtual int GetCurrentFrame() = 0;
  // 90 degrees counter-clockwise.
  virtual bool RotateLeft() = 0;
  // 90 degrees clockwise.
  virtual bool RotateRight() = 0;
  // Draws the current frame stretched into destination; client is the visible
  // area of the window.
  virtual bool Draw(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
                    COLORREF background, bool useDevice) = 0;
  // A new bitmap of the current frame, owned by the caller; null on failure.
  virtual HBITMAP CreateHBITMAP() = 0;
  virtual bool SetDecoderOption(unsigned option, unsigned value) = 0;
  // The window's client area changed.
  virtual void OnResize(const RECT* client) = 0;
  // Sizes the device's back buffer to the window.
  virtual void UpdateDeviceSize() = 0;
  // Makes sure a device and a texture exist.
  virtual bool EnsureDevice() = 0;
  // A device exists and is not lost.
  virtual bool IsDeviceReady() = 0;
  // Reserved: writes nothing.
  virtual bool SaveFrame(const std::wstring& path) = 0;
  virtual bool Reserved24() = 0;
  // Colour behind the picture.
  virtual void SetBackgroundColor(COLORREF color) = 0;
  virtual void SetDeviceOption(int value) = 0;
  // Releases the device's optional effect.
  virtual int ResetEffect(int value) = 0;
  // The zoom table level the picture is heading for.
  virtual void SetZoomLevel(int level, bool zoomingIn) = 0;
  // A new copy of the current frame, owned by the caller; null on failure.
  virtual fipImage* CloneImage() = 0;
  // The current frame as shown, shared read-only with whatever reads it on
  // another thread (a save, a print, the clipboard); null on failure. By
  // default a clone; a decoder that holds its picture whole hands that out,
  // never copied on the window's thread.
  virtual std::shared_ptr<const fipImage> SharedPicture();
  // The current frame as shown, for work on another thread (a save, a
  // print, a crop's write) that reads it there: a decoder whose picture is
  // not held as FreeImage's (Qt's readers) hands over its frame as it is,
  // made a FreeImage picture on the work's thread, never on the window's.
  // By default the shared picture.
  virtual PictureHandOver HandOverPicture() { return SharedPicture(); }
  // The picture for a file written from it: by default as handed over.
  virtual PictureHandOver HandOverPictureToWrite() { return HandOverPicture(); }
  // A new picture of width x height drawn from the whole current frame with
  // the bicubic filter, owned by the caller; null on failure. By default a
  // clone scaled down; a decoder that holds its picture scales it in place,
  // without a second full-size copy.
  virtual fipImage* ScaledImage(int width, int height);
  // EXIF tags of the picture, owned by the object; null when it has none.
  virtual const MetadataMap* GetMetadata() = 0;
  // Why the last load failed; kNone after a successful one.
  virtual ImageFailure GetLoadFailure() { return ImageFailure::kNone; }
  // Why the last RotateLeft or RotateRight will not reach the file (the turn
  // then shows in the view only); kNone when it will.
  virtual ImageFailure GetRotationFailure() { return ImageFailure::kNone; }
  // The turn made since the load (or the last call) that is still to reach
  // the file; from now on the caller's to write. Empty when there is none,
  // or when the turn stays in the view (GetRotationFailure said why).
  virtual PendingTurn TakePendingTurn() { return {}; }
  // The caller wrote the picture as shown over its file: the pending turn is
  // in the file already, and the file is known anew.
  virtual void ForgetPendingTurn() {}
  // The file was renamed by another program: turns check and write the file
  // under its new name.
  virtual void FileMoved(const std::wstring& /*path*/) {}
  // Once a reduced decode stands in for good because the full picture
  // could not be had: why (kOutOfMemory when memory was short), told on
  // the first call only; kNone otherwise.
  virtual ImageFailure TakeReducedNotice() { return ImageFailure::kNone; }
  // The first frame of an animation the file cannot give (kDamaged), told
  // on the first call only; kNone otherwise.
  virtual ImageFailure TakeFrameNotice() { return ImageFailure::kNone; }
  // False while frame `index` of a playing animation is still being
  // composed off the window's thread: the frame shown stays until it is
  // ready, rather than the window's thread waiting for it.
  virtual bool FrameReady(int /*index*/) { return true; }
};

}  // namespace LM
