#pragma once
// The main decoder of the render library: a picture decoded with FreeImage,
// the frames of multi-image GIF and ICO files, the picture's EXIF tags,
// rotation in memory handed over as a pending turn when the view commits it,
// and drawing of the current frame (from a pre-scaled copy when one is
// ready).

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QPainter;

#include "platform/picture_file/metadata_guard.h"
#include "render/output/display_image.h"
#include "render/decode/gif_composer.h"
#include "render/views/gif_frames_ahead.h"
#include "render/views/image_view_impl.h"
#include "render/decode/picture_budget.h"
#include "render/turns/rotation_write_back.h"

namespace LM {

// Frame delay reported when the frame index is out of range.
constexpr int kDefaultFrameDelay = 100;
// Frame index reported without a multi-image picture.
constexpr int kNoMultiFrameIndex = 99999;
// The load flags' upper 16 bits may name the longest side, in device
// pixels, the picture is first shown at (FreeImage's JPEG size request). A
// JPEG is then first decoded at the smallest DCT scale that still covers it.
// Zooms below actual size draw from larger DCT-scaled decodes made as they
// are needed (stand-ins); the full picture is decoded only for a zoom past
// 7/8 or an operation on the whole picture.
constexpr unsigned kFirstShownSideShift = 16;
constexpr unsigned kLoadFlagsMask = 0xFFFF;
// A picture shown reduced is decoded again at 3/4 of its size this long
// after its first paint, so that zooms up to 3/4 find it ready.
constexpr int kDecodeAheadAfterPaintMs = 400;

// The most pixels the navigator's overview is filtered from whole; a larger
// source is sampled first (a bicubic scale of 48 MP held the window's thread
// a third of a second).
constexpr std::uint64_t kOverviewFilteredPixels = std::uint64_t{1} << 22;

class CImageFreeView : public IImageViewImpl {
 public:
  CImageFreeView();
  ~CImageFreeView() override;
  CImageFreeView(const CImageFreeView&) = delete;
  CImageFreeView& operator=(const CImageFreeView&) = delete;

  int GetKind() override { return kImageKindFreeImage; }
  void SetHostWindow(HWND window) override { hostWindow_ = window; }
  bool LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                      unsigned flags) override;
  bool LoadFromBitmap(HBITMAP) override { return true; }
  bool Load(const std::wstring& path, unsigned flags) override;
  int GetWidth() override;
  int GetHeight() override;
  // Only a GIF plays: the pictures of an icon are sizes of one picture,
  // stepped through, never played.
  bool IsAnimated() override { return gif_ && frameCount_ > 1; }
  bool IsMultiFrame() override { return frameCount_ > 1; }
  int GetFrameCount() override { return frameCount_; }
  int GetFrameDelay() override;
  bool SelectFrame(int index) override;
  int GetCurrentFrame() override;
  bool RotateLeft() override { return Rotate(-1); }
  bool RotateRight() override { return Rotate(1); }
  bool Draw(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
            COLORREF background, bool useDevice) override;
  HBITMAP CreateHBITMAP() override;
  bool SetDecoderOption(unsigned, unsigned) override { return true; }
  void OnResize(const RECT*) override {}
  void UpdateDeviceSize() override {}
  bool EnsureDevice() override { return true; }
  bool IsDeviceReady() override { return true; }
  bool SaveFrame(const std::wstring&) override { return true; }
  bool Reserved24() override { return true; }
  void SetBackgroundColor(COLORREF color) override { background_ = color; }
  void SetDeviceOption(int) override {}
  int ResetEffect(int) override { return 0; }
  void SetZoomLevel(int level, bool zoomingIn) override;
  fipImage* CloneImage() override;
  std::shared_ptr<const fipImage> SharedPicture() override;
  // The whole picture as shown, made on the reader's thread when it is not
  // held so yet: a JPEG shown from a reduced decode is decoded whole there
  // (or waited for there, when its decode runs already), a turn still being
  // made is made there. Held whole and upright, it is handed as it is.
  PictureHandOver HandOverPicture() override;
  // A 16-bit TIFF is held as the screen shows it: its file is read again
  // on the reader's thread, turned as shown, for its every bit. The picture
  // as handed over when the file is no longer the one read.
  PictureHandOver HandOverPictureToWrite() override;
  fipImage* ScaledImage(int width, int height) override;
  const MetadataMap* GetMetadata() override;
  ImageFailure GetLoadFailure() override { return lastFailure_; }
  ImageFailure GetRotationFailure() override { return rotationFailure_; }
  PendingTurn TakePendingTurn() override;
  void ForgetPendingTurn() override;
  void FileMoved(const std::wstring& path) override;
  ImageFailure TakeReducedNotice() override;
  ImageFailure TakeFrameNotice() override;
  bool FrameReady(int) override { return !gif_ || !gif_->Composing(); }

  // The decoded picture behind the current frame, or null; the full picture,
  // waited for when it is still being decoded.
  FIBITMAP* CurrentBitmap();
  // True while the picture is drawn from the reduced first decode.
  bool ShowsReducedDecode() const { return reduced_ != nullptr; }
  // True once the full decode was started (or is not needed).
  bool FullDecodeStarted() const { return !deferredFile_; }
  // The scale of the stand-in drawn now, in eighths of the full picture;
  // 0 once the full picture is held.
  int StandInEighths() const { return reduced_ ? standInEighths_ : 0; }
  // The scale a stand-in decode under way decodes at; 0 for none.
  int StandInDecodeEighths() const { return standInDecode_ ? standInDecodeEighths_ : 0; }
  // Waits for the background decode and shows its picture from now on.
  void WaitForFullPicture() { TakeFullPicture(true); }
  // Background decodes still running in the process, abandoned ones too;
  // for the benchmarks, which measure from rest.
  static int BackgroundDecodesRunning();
  // Called on the background decode's thread before it hands its picture
  // over; lets the tests hold the full picture back. Null for none.
  static void SetFullDecodeHook(std::function<void()> hook);
  const std::wstring& Path() const { return path_; }
  HWND HostWindow() const { return hostWindow_; }
  COLORREF BackgroundColor() const { return background_; }

 private:
  // What a background decode hands over; shared with its job thread.
  struct FullDecode;

  ImageFailure LoadFile(const std::string& nativePath, unsigned flags);
  // `hidden`: the bytes FreeImage reads changed (metadata_guard.h), if any.
  ImageFailure LoadSource(const PictureSource& source, FREE_IMAGE_FORMAT fif, unsigned flags,
                          const std::vector<BytePatch>* hidden = nullptr);
  // The reduced first decode of a JPEG; the opened file is kept for the
  // full decode, which runs in the background once something needs it. kNone with nothing loaded (and the file kept) when
  // the file is to be decoded at full size at once.
  ImageFailure LoadReduced(base::RegularFile& file, unsigned flags, unsigned shownSide);
  // Starts the background decode of the full picture from the opened file.
  void StartFullDecode(std::shared_ptr<base::RegularFile> file, unsigned flags);
  // Starts the full decode the reduced load left waiting, if any.
  void StartDeferredFullDecode();
  // Decodes ahead a moment after the paint under way, when the picture is
  // still the one shown.
  void DecodeAheadAfterThisPaint();
  // Asks for a stand-in of at least `eighths` of the full picture: a
  // DCT-scaled decode below 8, the full decode at 8 (or when the file
  // cannot be decoded scaled). One decode runs at a time; a larger request
  // meanwhile replaces it.
  void RequestStandIn(int eighths);
  // `previous`, cancelled, is waited for before the decode takes memory.
  void StartStandInDecode(int eighths, std::shared_ptr<FullDecode> previous);
  // Swaps a finished stand-in decode in.
  void TakeStandIn();
  void AbandonStandInDecode();
  // The pixels of a stand-in decoded at `eighths`/8.
  std::uint64_t StandInPixels(int eighths) const;
  // The eighths of the full picture `destination` shows on this painter.
  int EighthsShown(const QPainter& painter, const RECT& destination) const;
  // Whether `picture` has the device pixels `destination` needs.
  static bool Covers(const fipImage& picture, const QPainter& painter, const RECT& destination);
  // Swaps the background decode's picture in; without wait only when it is
  // done. True when the full picture is the one shown now.
  bool TakeFullPicture(bool wait);
  void AbandonFullDecode();
  // Whether `picture` has the full picture's size, as the reduced decode
  // found it: a file rewritten since holds another picture.
  bool IsFullSize(const fipImage& picture) const;
  // After a failed full decode: the reduced picture becomes the picture.
  void KeepReducedPicture();
  // The one picture from now on, the reduced one and display copies let go.
  void HoldPicture(std::shared_ptr<fipImage> picture);
  void ApplyZoomLevel(int level, bool zoomingIn);
  bool DrawBitmap(QPainter& painter, FIBITMAP* dib, const RECT& destination, const RECT& client,
                  CDisplayImage& cache);
  bool DrawReducedSmooth(QPainter& painter, fipImage& picture, const RECT& destination,
                         const RECT& client);
  // Reads the frames of a multi-image file. kNone with multiImage_ unset when
  // the file is to be shown as a still picture.
  ImageFailure LoadFrames(const PictureSource& source, FREE_IMAGE_FORMAT fif);
  // A GIF shown as a still picture: its first frame composed as the
  // animation shows it. Empty when the composer refuses the file for its
  // size alone, which leaves it to FreeImage's reader.
  std::optional<ImageFailure> LoadGifStill(const PictureSource& source);
  // Shows a GIF frame turned by `turns`; false when it cannot be made.
  bool ShowGifFrame(int index, int turns);
  void ResetFrames();
  // The sizes of an icon or a cursor, each a frame.
  ImageFailure LoadIconFrames(const PictureSource& source);
  void ResetPicture();
  void BuildMetadata();
  bool HasPixels() const;
  FIBITMAP* ShownBitmap() const;
  // Turns every frame by quarter turns clockwise (negative: counter-clockwise)
  // and decides at once whether the file can take the turn.
  bool Rotate(int quarterTurns);
  // Turns the held frames (or the one picture); false, nothing turned, when
  // memory runs out.
  bool TurnHeldFrames(int quarterTurns);
  // Adds the turn to the one the picture is drawn with and has it made on a
  // job thread; false, nothing turned, when memory cannot hold the copy.
  bool TurnInBackground(int quarterTurns);
  // Starts the job that turns the full picture held by drawTurns_, unless
  // one runs or there is nothing to turn.
  void StartTurn();
  // Swaps a finished turn in; with wait, waits for the job and, when it
  // could not make the turn (memory), tries it once more here. True once
  // the pixels held are turned as the picture is shown.
  bool TakeTurned(bool wait);
  // The held picture turned by drawTurns_ on the calling thread; false when
  // the copy cannot be made.
  bool TurnHereOnce();
  // Takes a turned picture (and its display form, when made) in place of the
  // held one, turnsDone quarter turns of drawTurns_ done.
  void AdoptTurned(FIBITMAP* picture, QImage display, int turnsDone);
  void AbandonTurn();
  // The full picture, turned as shown: what operations on its pixels need.
  // False when the turn cannot be made (memory): nothing is to be handed on.
  bool TakeWholePicture();
  // Display and pre-scaled copies of the picture before its turn.
  void DropUnturnedCopies();
  // The size of the pixels held, before the turn still being made.
  int HeldWidth() const;
  int HeldHeight() const;
  bool DrawHeld(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
                COLORREF background, bool useDevice);

  // Everything this object asks of the background pre-scaler.
  void HandOverToPrescaler();
  void RequestPrescaled(int level);
  void PrunePrescaled(int level);
  void ClearPrescaled();
  void ReleasePrescaler();
  std::shared_ptr<const fipImage> PrescaledCopy(int level, const RECT& destination);

  int currentFrame_ = -1;
  int frameCount_ = 0;
  std::vector<int> frameDelays_;
  std::vector<std::unique_ptr<fipImage>> frameImages_;
  // Composes the frames of a GIF, the next one ahead while one shows; its
  // frames are not held in frameImages_.
  std::unique_ptr<GifFramesAhead> gif_;
  // The shown GIF frame turned as the view turned it, and that net turn
  // (clockwise quarter turns): each frame is turned as it is shown.
  std::unique_ptr<fipImage> gifTurned_;
  int gifTurns_ = 0;
  // The first GIF frame the file could not give: logged and told once, for
  // an animation comes back to it on every round.
  ImageFailure frameNotice_ = ImageFailure::kNone;
  bool frameNoticeTold_ = false;
  HWND hostWindow_ = nullptr;
  COLORREF background_ = 0;
  std::wstring path_;
  // Where another program renamed the file to; path_ stays the pre-scaler's
  // key for the picture.
  std::wstring movedTo_;
  const std::wstring& FilePath() const { return movedTo_.empty() ? path_ : movedTo_; }
  fipImage* current_ = nullptr;
  bool handedOver_ = false;
  std::shared_ptr<fipImage> single_;
  // The stand-in drawn until the full picture is held (first the reduced
  // first decode, later larger DCT-scaled ones), the full picture's size,
  // and what the background decodes hand over.
  // Shared: a hand-over of the picture keeps the one shown for a full decode
  // that fails, as the view does.
  std::shared_ptr<fipImage> reduced_;
  int standInEighths_ = 0;
  // The reduced first decode, kept beside a larger stand-in: the fitted
  // picture is drawn filtered from it, and it stands in alone while a
  // still larger one decodes.
  std::shared_ptr<fipImage> firstReduced_;
  int firstReducedEighths_ = 0;
  std::shared_ptr<FullDecode> standInDecode_;
  int standInDecodeEighths_ = 0;
  int wantedEighths_ = 0;
  bool scaledDecodeRefused_ = false;
  std::shared_ptr<FullDecode> fullDecode_;
  // The opened file, kept for the decodes until the full one takes it.
  std::shared_ptr<base::RegularFile> deferredFile_;
  unsigned deferredFlags_ = 0;
  // Lets a start queued behind a paint see that this picture is gone.
  std::shared_ptr<CImageFreeView*> self_ = std::make_shared<CImageFreeView*>(this);
  bool aheadQueued_ = false;
  bool fullDecodeFailed_ = false;
  // Why the full decode failed, and whether the view was told.
  ImageFailure reducedReason_ = ImageFailure::kNone;
  bool reducedTold_ = false;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
  bool zoomLevelWaiting_ = false;
  bool zoomingInWaiting_ = true;
  bool multiImage_ = false;
  bool fromFile_ = false;
  bool rotated_ = false;
  int quarterTurns_ = 0;  // net clockwise turn since the load, 0 to 3
  // Where the picture's samples are deeper than held (a 16-bit TIFF or PNG
  // held at 8 bits): the file as read, the load's flags, and the net clockwise
  // turn shown since (0 to 3).
  struct FileSamples {
    FileIdentity identity;
    unsigned flags = 0;
    int turns = 0;
  };
  std::optional<FileSamples> fileSamples_;
  // Set in the loads that read the file again for its samples: nothing is
  // narrowed, and no display form is made.
  bool keepFileSamples_ = false;
  // The load held the picture narrower than its file.
  bool narrowedOnLoad_ = false;
  // The file's picture as FileSamples says, decoded again; null when the
  // file is another by now or cannot be read.
  static std::shared_ptr<fipImage> ReadFileSamples(const std::wstring& path, const FileSamples& samples);
  // Clockwise quarter turns the pixels held still lack: drawn by the
  // painter until the turn job's picture is swapped in.
  int drawTurns_ = 0;
  std::shared_ptr<FullDecode> turnJob_;
  int turnJobTurns_ = 0;
  RotationTarget rotationTarget_;
  ImageFailure rotationFailure_ = ImageFailure::kNone;
  // The file as it was opened, then as our writes left it.
  std::shared_ptr<FileLedger> ledger_;
  FileIdentity openedIdentity_;
  int currentLevel_ = 0;
  bool firstZoomCall_ = true;
  std::unique_ptr<MetadataMap> metadata_;
  CDisplayImage display_;
  CDisplayImage prescaledDisplay_;
  std::shared_ptr<const fipImage> prescaledSource_;
  std::uint64_t prescalerTicket_ = 0;
  bool everHandedOver_ = false;
  ImageFailure lastFailure_ = ImageFailure::kNone;
};

}  // namespace LM
