#pragma once
// The image object of a view bound to a window. It decodes through an inner
// decoder (FreeImage, else the fallback decoder) and forwards most operations
// to it. While the view asks for device drawing (an animated zoom) it
// stretches a texture of the whole picture through the process-wide render
// device; otherwise, and whenever the device cannot be used, it paints with
// GDI through the decoder, which then draws from its pre-scaled copies.
//
// The device is made only for a frame that draws through it, and never in
// the middle of an animation: the first animation that wants it is drawn
// through GDI, and the device is made after the first plain paint that
// follows (the animation's settled frame). Until a try has failed the view
// counts the device as ready, so a zoom animates either way.
//
// Textures are cached per frame and carry the generation of the device they
// were made on: after the device was given up or rebuilt, stale textures are
// dropped and made again on the device of the moment. The background colour
// is not painted into a texture (the device clears to it beneath the
// picture), so changing it costs no texture rebuild.

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "render/dxrender/texture.h"
#include "render/views/image_view_impl.h"
#include "render/views/render_device.h"

namespace LM {

class IRenderDevice;

class CImageDXView : public IImageViewImpl {
 public:
  explicit CImageDXView(std::vector<RenderDeviceFactory> factories = DefaultRenderDeviceFactories());
  ~CImageDXView() override;
  CImageDXView(const CImageDXView&) = delete;
  CImageDXView& operator=(const CImageDXView&) = delete;

  int GetKind() override { return kImageKindDirect3D; }
  void SetHostWindow(HWND window) override {
    hostWindow_ = window;
    if (decoder_) decoder_->SetHostWindow(window);
  }
  bool LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                      unsigned flags) override;
  bool LoadFromBitmap(HBITMAP bitmap) override;
  bool Load(const std::wstring& path, unsigned flags) override;
  int GetWidth() override { return decoder_ ? decoder_->GetWidth() : 0; }
  int GetHeight() override { return decoder_ ? decoder_->GetHeight() : 0; }
  bool IsAnimated() override { return decoder_ && decoder_->IsAnimated(); }
  bool FrameReady(int index) override { return !decoder_ || decoder_->FrameReady(index); }
  bool IsMultiFrame() override { return decoder_ && decoder_->IsMultiFrame(); }
  int GetFrameCount() override { return decoder_ ? decoder_->GetFrameCount() : 0; }
  int GetFrameDelay() override { return decoder_ ? decoder_->GetFrameDelay() : 0; }
  bool SelectFrame(int index) override;
  int GetCurrentFrame() override { return decoder_ ? decoder_->GetCurrentFrame() : 0; }
  bool RotateLeft() override;
  bool RotateRight() override;
  bool Draw(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
            COLORREF background, bool useDevice) override;
  HBITMAP CreateHBITMAP() override { return decoder_ ? decoder_->CreateHBITMAP() : nullptr; }
  bool SetDecoderOption(unsigned option, unsigned value) override;
  void OnResize(const RECT* client) override;
  void UpdateDeviceSize() override;
  bool EnsureDevice() override;
  bool IsDeviceReady() override;
  bool SaveFrame(const std::wstring&) override { return true; }
  bool Reserved24() override { return true; }
  void SetBackgroundColor(COLORREF color) override { background_ = color; }
  void SetDeviceOption(int value) override;
  int ResetEffect(int value) override;
  void SetZoomLevel(int level, bool zoomingIn) override;
  fipImage* CloneImage() override { return decoder_ ? decoder_->CloneImage() : nullptr; }
  // The decoder's own hand-over: the base's would clone the whole picture
  // on the window's thread for every copy, print, save and crop.
  std::shared_ptr<const fipImage> SharedPicture() override {
    return decoder_ ? decoder_->SharedPicture() : nullptr;
  }
  PictureHandOver HandOverPictureToWrite() override {
    return decoder_ ? decoder_->HandOverPictureToWrite() : PictureHandOver();
  }
  PictureHandOver HandOverPicture() override {
    return decoder_ ? decoder_->HandOverPicture() : PictureHandOver();
  }
  fipImage* ScaledImage(int width, int height) override {
    return decoder_ ? decoder_->ScaledImage(width, height) : nullptr;
  }
  const MetadataMap* GetMetadata() override { return decoder_ ? decoder_->GetMetadata() : nullptr; }
  ImageFailure GetLoadFailure() override { return loadFailure_; }
  ImageFailure GetRotationFailure() override {
    return decoder_ ? decoder_->GetRotationFailure() : ImageFailure::kNone;
  }
  PendingTurn TakePendingTurn() override {
    return decoder_ ? decoder_->TakePendingTurn() : PendingTurn{};
  }
  void ForgetPendingTurn() override {
    if (decoder_) decoder_->ForgetPendingTurn();
  }
  void FileMoved(const std::wstring& path) override {
    if (decoder_) decoder_->FileMoved(path);
  }
  ImageFailure TakeReducedNotice() override {
    return decoder_ ? decoder_->TakeReducedNotice() : ImageFailure::kNone;
  }
  ImageFailure TakeFrameNotice() override {
    return decoder_ ? decoder_->TakeFrameNotice() : ImageFailure::kNone;
  }

  // For the tests: the decoder and the cached textures.
  IImageViewImpl* Decoder() const { return decoder_.get(); }
  std::size_t TextureCount() const { return textures_.size(); }

 private:
  bool LoadWith(const std::function<bool(IImageViewImpl&, bool freeImage)>& load);
  LMTexture* GetTexture(unsigned frame, bool rebuild);
  bool UseTexture(LMTexture* texture);
  void ClearTextures();
  bool DrawFrameBorder(const RECT& destination, const RECT& client);
  bool DrawWithGdi(HDC dc, const RECT& destination, const RECT& client, bool frameBorder);
  void GiveUpDevice();
  void MakeDeviceAfterThisFrame();
  static bool MakeDevice(HWND window, const std::vector<RenderDeviceFactory>& factories,
                         const std::shared_ptr<bool>& refused);
  bool RebuildAfterRotation(bool rotated);
  static void FillImageTexture(HDC dc, const RECT* content, const RECT* contentCopy, void* view);
  static void FillFrameTexture(HDC dc, const RECT* content, const RECT* contentCopy, void* view);

  std::vector<RenderDeviceFactory> factories_;
  // The OpenGL device is among them: its context is made ahead, off the
  // window's thread, from the picture's first paint.
  bool openGLAhead_ = false;
  std::unique_ptr<IImageViewImpl> decoder_;
  HWND hostWindow_ = nullptr;
  LMTexture* current_ = nullptr;
  COLORREF background_ = 0xFFFFFF;
  std::unique_ptr<LMTexture> frameTexture_;
  bool firstDraw_ = true;
  // A frame asked for the device before there was one.
  bool deviceWanted_ = false;
  // Set once making the device failed for this picture; shared with the
  // queued call that makes it, which outlives the view.
  std::shared_ptr<bool> deviceRefused_ = std::make_shared<bool>(false);
  std::map<unsigned, std::unique_ptr<LMTexture>> textures_;
  ImageFailure loadFailure_ = ImageFailure::kNone;
};

}  // namespace LM
