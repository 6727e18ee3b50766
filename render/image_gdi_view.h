#pragma once
// The fallback decoder: pictures FreeImage cannot open, decoded with Qt's
// image readers (and their format plug-ins). It keeps every frame of a
// multi-frame picture with its delay, rotates by writing the rotated picture
// back to its file at once, and draws only the visible part of a picture.

#include <QImage>

#include <string>
#include <vector>

#include "render/image_view_impl.h"

class QImageReader;

namespace LM {

// A file above this size is decoded from the file rather than from memory.
constexpr unsigned kMaxMemoryDecodeBytes = 0x1E00000;
// Frame delays are stored in hundredths of a second, with this minimum.
constexpr int kMinimumFrameDelayHundredths = 10;
// What GetFrameDelay answers for a frame without a delay.
constexpr int kFallbackFrameDelayMs = 100;
// The colour transparent parts of a bitmap take after a release.
constexpr COLORREF kWindowColor = 0xFFFFFF;

class CImageGDIView : public IImageViewImpl {
 public:
  CImageGDIView() = default;
  ~CImageGDIView() override = default;
  CImageGDIView(const CImageGDIView&) = delete;
  CImageGDIView& operator=(const CImageGDIView&) = delete;

  int GetKind() override { return kImageKindGdiPlus; }
  void SetHostWindow(HWND) override {}
  bool LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                      unsigned flags) override;
  bool LoadFromBitmap(HBITMAP bitmap) override;
  bool Load(const std::wstring& path, unsigned flags) override;
  int GetWidth() override;
  int GetHeight() override;
  bool IsAnimated() override;
  bool IsMultiFrame() override { return frameCount_ > 1; }
  int GetFrameCount() override;
  int GetFrameDelay() override;
  bool SelectFrame(int index) override;
  int GetCurrentFrame() override { return currentFrame_; }
  bool RotateLeft() override { return RotateAndSave(-1); }
  bool RotateRight() override { return RotateAndSave(1); }
  bool Draw(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
            COLORREF background, bool useDevice) override;
  HBITMAP CreateHBITMAP() override;
  bool SetDecoderOption(unsigned, unsigned) override { return false; }
  void OnResize(const RECT*) override {}
  void UpdateDeviceSize() override {}
  bool EnsureDevice() override { return false; }
  bool IsDeviceReady() override { return false; }
  bool SaveFrame(const std::wstring&) override { return true; }
  bool Reserved24() override { return true; }
  void SetBackgroundColor(COLORREF color) override { background_ = color; }
  void SetDeviceOption(int) override {}
  int ResetEffect(int) override { return 0; }
  void SetZoomLevel(int, bool) override {}
  // The current frame as FreeImage holds it, alpha kept.
  fipImage* CloneImage() override;
  const MetadataMap* GetMetadata() override { return nullptr; }
  ImageFailure GetLoadFailure() override { return lastFailure_; }
  ImageFailure GetRotationFailure() override { return rotationFailure_; }

 private:
  void Release();
  ImageFailure LoadFile(const std::wstring& path);
  // Reads every frame with its delay; fails when nothing can be decoded or
  // the picture is larger than the pixel budgets allow.
  ImageFailure ReadFrames(QImageReader& reader);
  // Turns every frame in the view by quarter turns clockwise, then writes
  // the turn to the file at once when it can take it without loss.
  bool RotateAndSave(int quarterTurns);
  ImageFailure WriteTurn(int quarterTurns) const;
  const QImage* Current() const;

  std::wstring path_;
  int frameCount_ = 0;
  std::vector<int> frameDelays_;  // milliseconds
  int currentFrame_ = -1;
  bool timeDimension_ = false;
  COLORREF background_ = 0xFFFFFF;
  std::vector<QImage> frames_;
  ImageFailure lastFailure_ = ImageFailure::kNone;
  ImageFailure rotationFailure_ = ImageFailure::kNone;
};

}  // namespace LM
