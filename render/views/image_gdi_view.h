#pragma once
// The fallback decoder: pictures FreeImage cannot open, decoded with Qt's
// image readers (and their format plug-ins). It shows the frames of a
// multi-frame picture with their delays (held within a memory budget, see
// image_gdi_view_frames.h), turns in the view and hands the turn over (with
// its own writer where only it reads the format) when the view commits it,
// and draws only the visible part of a picture.

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

#include "render/views/image_gdi_view_frames.h"
#include "render/views/image_view_impl.h"

namespace LM {

// A file above this size is decoded from the file rather than from memory.
constexpr unsigned kMaxMemoryDecodeBytes = 0x1E00000;
// What GetFrameDelay answers for a frame without a delay.
constexpr int kFallbackFrameDelayMs = 100;
// The colour transparent parts of a bitmap take after a release.
constexpr COLORREF kWindowColor = 0xFFFFFF;

class CImageGDIView : public IImageViewImpl {
 public:
  CImageGDIView() = default;
  // Frames held within other budgets than the viewer's.
  CImageGDIView(std::uint64_t heldFrameBytes, std::uint64_t frameWindowBytes)
      : frames_(heldFrameBytes, frameWindowBytes) {}
  ~CImageGDIView() override = default;
  CImageGDIView(const CImageGDIView&) = delete;
  CImageGDIView& operator=(const CImageGDIView&) = delete;

  int GetKind() override { return kImageKindGdiPlus; }
  void SetHostWindow(HWND host) override { host_ = host; }
  bool LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                      unsigned flags) override;
  bool LoadFromBitmap(HBITMAP bitmap) override;
  bool Load(const std::wstring& path, unsigned flags) override;
  int GetWidth() override;
  int GetHeight() override;
  bool IsAnimated() override;
  bool IsMultiFrame() override { return frames_.Count() > 1; }
  int GetFrameCount() override;
  int GetFrameDelay() override;
  bool SelectFrame(int index) override;
  int GetCurrentFrame() override { return currentFrame_; }
  bool RotateLeft() override { return Rotate(-1); }
  bool RotateRight() override { return Rotate(1); }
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
  // The frame as shown, shared as Qt shares its images: made a FreeImage
  // picture (alpha kept) on the thread that reads it.
  PictureHandOver HandOverPicture() override;
  // Scaled from the frame's own pixels where FreeImage can read them as
  // they are, without a full-size copy.
  fipImage* ScaledImage(int width, int height) override;
  const MetadataMap* GetMetadata() override { return nullptr; }
  ImageFailure GetLoadFailure() override { return lastFailure_; }
  ImageFailure GetRotationFailure() override { return rotationFailure_; }
  PendingTurn TakePendingTurn() override;
  void ForgetPendingTurn() override;
  void FileMoved(const std::wstring& path) override;

 private:
  void Release();
  ImageFailure LoadFile(const std::wstring& path);
  // Reads the frames and shows the first.
  ImageFailure ReadFrames(CReaderFrames::Opener open);
  // Turns the picture in the view by quarter turns clockwise (every frame
  // as it is shown) and decides at once whether the file can take the turn
  // without loss.
  bool Rotate(int quarterTurns);
  // Shows frame `index` turned as the view is; false when it cannot be had.
  bool Show(int index);
  // Why the file cannot take a turn; sets turnFormat_ when the picture is
  // written by Qt's writer rather than from the file's bytes.
  ImageFailure CheckTurnTarget();
  const QImage* Current() const;
  // A still picture is turned on a job thread and drawn turned until then.
  struct TurnJob;
  void StartTurn();
  // Takes the turned frame once its job is done (waits for it, or turns
  // here, with `wait`): true when shown_ stands as the view shows it.
  bool TakeTurned(bool wait);
  void DropTurnJob();

  std::wstring path_;
  CReaderFrames frames_;
  int currentFrame_ = -1;
  QImage shown_;  // the current frame, turned as the view is but for drawTurns_
  // Quarter turns clockwise the view shows shown_ with that its job has not
  // made yet (a still picture's), 0 to 3; the job and the turns it makes.
  int drawTurns_ = 0;
  std::shared_ptr<TurnJob> turnJob_;
  int turnJobTurns_ = 0;
  HWND host_ = nullptr;
  // The shown frame as painted (transparency on the checkerboard), made at
  // its first paint; the key of the frame it was made from.
  QImage painted_;
  qint64 paintedKey_ = 0;
  COLORREF background_ = 0xFFFFFF;
  ImageFailure lastFailure_ = ImageFailure::kNone;
  ImageFailure rotationFailure_ = ImageFailure::kNone;
  int quarterTurns_ = 0;  // net clockwise turn not yet committed, 0 to 3
  QByteArray turnFormat_;  // Qt's writer for the turn; empty: a JPEG turned by its blocks
  std::shared_ptr<FileLedger> ledger_;
};

}  // namespace LM
