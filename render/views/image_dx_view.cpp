#include "render/views/image_dx_view.h"

#include <QCoreApplication>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <new>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "render/views/library_messages.h"
#include "platform/win/ui/colorref.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_device.h"
#include "render/dxrender/render_device.h"
#include "render/views/frame_painter.h"
#include "render/decode/gif_composer.h"
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
#include "render/decode/picture_result.h"
#include "render/views/memory_dc.h"

namespace LM {

namespace {

struct FrameSegment {
  RECT (*destination)(const RECT& d);
  RECT source;
};

constexpr int F = kFrameWidth;

// The frame texture's parts around its 8x8 hole, each stretched along one
// edge of the picture or placed at one corner, 4 pixels outside it.
const FrameSegment kFrameSegments[] = {
    {[](const RECT& d) { return RECT{d.left - F, d.top, d.left, d.bottom}; }, {0, 4, 4, 8}},
    {[](const RECT& d) { return RECT{d.right, d.top, d.right + F, d.bottom}; }, {12, 4, 16, 8}},
    {[](const RECT& d) { return RECT{d.left, d.top - F, d.right, d.top}; }, {4, 0, 8, 4}},
    {[](const RECT& d) { return RECT{d.left, d.bottom, d.right, d.bottom + F}; }, {4, 12, 8, 16}},
    {[](const RECT& d) { return RECT{d.left - F, d.top - F, d.left, d.top}; }, {0, 0, 4, 4}},
    {[](const RECT& d) { return RECT{d.right, d.top - F, d.right + F, d.top}; }, {12, 0, 16, 4}},
    {[](const RECT& d) { return RECT{d.left - F, d.bottom, d.left, d.bottom + F}; }, {0, 12, 4, 16}},
    {[](const RECT& d) { return RECT{d.right, d.bottom, d.right + F, d.bottom + F}; },
     {12, 12, 16, 16}},
};

bool Fresh(const LMTexture* texture, IRenderDevice* device) {
  return texture && device && texture->GetKind() == device->GetKind() &&
         texture->Generation() == device->Generation();
}

// Whether one of the factories makes the OpenGL device, whose context is
// worth making ahead.
bool MakesOpenGLDevice(const std::vector<RenderDeviceFactory>& factories) {
  for (const RenderDeviceFactory& factory : factories) {
    const auto* made = factory.target<IRenderDevice* (*)(HWND)>();
    if (made && *made == &CreateOpenGLDevice) return true;
  }
  return false;
}

}  // namespace

CImageDXView::CImageDXView(std::vector<RenderDeviceFactory> factories)
    : factories_(std::move(factories)), openGLAhead_(MakesOpenGLDevice(factories_)) {}

CImageDXView::~CImageDXView() {
  ClearTextures();
  frameTexture_.reset();
  decoder_.reset();
}

bool CImageDXView::LoadWith(const std::function<bool(IImageViewImpl&, bool freeImage)>& load) {
  ClearTextures();
  decoder_.reset();
  loadFailure_ = ImageFailure::kNone;
  std::unique_ptr<IImageViewImpl> decoder(new (std::nothrow) CImageFreeView);
  if (decoder) {
    decoder->SetHostWindow(hostWindow_);
    const int endedEarly = JpegEndedEarlyCount();
    const int pastTable = GifColourPastTableCount();
    const int tiffErrors = TiffReadErrorCount();
    if (load(*decoder, true)) {
      decoder_ = std::move(decoder);
      return true;
    }
    loadFailure_ = decoder->GetLoadFailure();
    // A JPEG cut short stays refused: the other reader would show its top
    // over grey without a word. So does a GIF using colours it never
    // declared, which the other reader would show in a colour of its own,
    // and a TIFF libtiff could not read whole.
    if (JpegEndedEarlyCount() != endedEarly || GifColourPastTableCount() != pastTable ||
        TiffReadErrorCount() != tiffErrors) {
      return false;
    }
  }
  decoder.reset(new (std::nothrow) CImageGDIView);
  if (decoder && load(*decoder, false)) {
    decoder_ = std::move(decoder);
    loadFailure_ = ImageFailure::kNone;
    return true;
  }
  if (decoder) loadFailure_ = MoreTelling(loadFailure_, decoder->GetLoadFailure());
  return false;
}

bool CImageDXView::LoadFromMemory(const std::wstring& path, const void* data, unsigned size,
                                  unsigned flags) {
  return LoadWith([&](IImageViewImpl& decoder, bool) {
    return decoder.LoadFromMemory(path, data, size, flags);
  });
}

bool CImageDXView::Load(const std::wstring& path, unsigned flags) {
  return LoadWith([&](IImageViewImpl& decoder, bool freeImage) {
    return decoder.Load(path, freeImage ? flags : 0);
  });
}

bool CImageDXView::LoadFromBitmap(HBITMAP bitmap) {
  return decoder_ && decoder_->LoadFromBitmap(std::move(bitmap));
}

bool CImageDXView::SelectFrame(int index) {
  if (!decoder_ || !decoder_->SelectFrame(index)) return false;
  // The texture of the frame before is stale now. A new one is made only by
  // a frame drawn through the device (a zoom's animation): uploading each
  // frame of a playing animation would cost the window's thread a picture's
  // worth of work on every tick, for frames the plain paint draws anyway.
  if (!textures_.empty()) ClearTextures();
  return true;
}

bool CImageDXView::RebuildAfterRotation(bool rotated) {
  // Nothing turned: the textures still show the picture as it is.
  if (!rotated) return false;
  LMTexture* texture = GetTexture(0, true);
  if (ProcessRenderDevice() && texture) UseTexture(texture);
  return true;
}

bool CImageDXView::RotateLeft() {
  if (!decoder_) return false;
  return RebuildAfterRotation(decoder_->RotateLeft());
}

bool CImageDXView::RotateRight() {
  if (!decoder_) return false;
  return RebuildAfterRotation(decoder_->RotateRight());
}

bool CImageDXView::SetDecoderOption(unsigned option, unsigned value) {
  return decoder_ && decoder_->SetDecoderOption(option, value);
}

void CImageDXView::SetZoomLevel(int level, bool zoomingIn) {
  if (decoder_) decoder_->SetZoomLevel(level, zoomingIn);
}

LMTexture* CImageDXView::GetTexture(unsigned frame, bool rebuild) {
  IRenderDevice* device = ProcessRenderDevice();
  if (!device || !decoder_) return nullptr;
  const unsigned key =
      decoder_->IsMultiFrame() ? static_cast<unsigned>(decoder_->GetCurrentFrame()) : frame;
  // Textures of an earlier device (or of a context it rebuilt) are useless
  // now; all of them were made together, so one stale means all stale.
  if (!textures_.empty() && !Fresh(textures_.begin()->second.get(), device)) rebuild = true;
  if (rebuild) ClearTextures();
  auto found = textures_.find(key);
  if (found != textures_.end()) return found->second.get();
  // A texture of each frame of an animation would add up to the size of
  // every frame composed: only the shown frame's is kept.
  if (decoder_->IsMultiFrame() && !textures_.empty()) ClearTextures();
  std::unique_ptr<LMTexture> texture(
      device->CreateTexture(decoder_->GetWidth(), decoder_->GetHeight(), FillImageTexture, this));
  if (!texture) return nullptr;
  LMTexture* made = texture.get();
  textures_[key] = std::move(texture);
  return made;
}

bool CImageDXView::UseTexture(LMTexture* texture) {
  IRenderDevice* device = ProcessRenderDevice();
  if (!device || !texture) return false;
  if (!device->SetTexture(0, texture)) return false;
  current_ = texture;
  return true;
}

void CImageDXView::ClearTextures() {
  if (IRenderDevice* device = ProcessRenderDevice()) device->SetTexture(0, nullptr);
  current_ = nullptr;
  textures_.clear();
}

void CImageDXView::GiveUpDevice() {
  ClearTextures();
  frameTexture_.reset();
  GiveUpProcessRenderDevice();
}

bool CImageDXView::EnsureDevice() {
  if (ProcessRenderDevice()) return true;
  return MakeDevice(hostWindow_, factories_, deviceRefused_);
}

bool CImageDXView::MakeDevice(HWND window, const std::vector<RenderDeviceFactory>& factories,
                              const std::shared_ptr<bool>& refused) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t mappedBefore = MappedBytes().value_or(0);
  IRenderDevice* device = CreateRenderDevice(window, factories);
  // What a device costs in address space, for sizing its reserve.
  const std::uint64_t mappedAfter = MappedBytes().value_or(0);
  LOG(INFO) << "Render device " << (device ? "made" : "not made") << " in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count()
            << " ms, mapping "
            << (mappedAfter > mappedBefore ? (mappedAfter - mappedBefore) >> 20 : 0) << " MiB";
  if (!device) {
    // Not tried again for this picture: every try stalls the UI thread.
    *refused = true;
    return false;
  }
  SetProcessRenderDevice(device);
  // The device alone: a texture of the picture is made by the frame that
  // draws through the device, and a picture drawn through GDI never has one.
  return true;
}

void CImageDXView::MakeDeviceAfterThisFrame() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Queued behind the frame being painted; a picture released meanwhile
  // no longer wants a device. A context still being made ahead is waited
  // for off the window's thread: the device is made once it is there.
  auto make = [window = hostWindow_, factories = factories_,
               refused = std::weak_ptr<bool>(deviceRefused_)] {
    const std::shared_ptr<bool> flag = refused.lock();
    if (!flag || *flag || ProcessRenderDevice()) return;
    MakeDevice(window, factories, flag);
  };
  if (openGLAhead_) {
    QMetaObject::invokeMethod(
        app, [make] { COpenGLContext::WhenPrepared(make); }, Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(app, make, Qt::QueuedConnection);
  }
}

bool CImageDXView::IsDeviceReady() {
  if (IRenderDevice* device = ProcessRenderDevice()) return !device->IsLost();
  // None yet: the first animation that draws through it has it made, so a
  // zoom animates as it would with the device there.
  return !factories_.empty() && !*deviceRefused_;
}

void CImageDXView::OnResize(const RECT* client) {
  IRenderDevice* device = ProcessRenderDevice();
  if (!decoder_ || !device) return;
  device->SetTexture(0, nullptr);
  current_ = nullptr;
  if (!device->Resize(client)) GiveUpDevice();
}

void CImageDXView::UpdateDeviceSize() {
  if (IRenderDevice* device = ProcessRenderDevice()) device->UpdateBackBufferSize();
}

void CImageDXView::SetDeviceOption(int value) {
  if (IRenderDevice* device = ProcessRenderDevice()) device->SetEffectAlpha(static_cast<unsigned>(value));
}

int CImageDXView::ResetEffect(int) {
  IRenderDevice* device = ProcessRenderDevice();
  return device ? device->ResetEffect(nullptr) : 0;
}

bool CImageDXView::Draw(HDC dc, const RECT* destination, const RECT* client, bool frameBorder,
                        COLORREF background, bool useDevice) {
  background_ = background;
  if (!decoder_ || !destination || !client) return false;
  const RECT& dst = *destination;
  if (firstDraw_) {
    // The first paint of a picture never waits for a device to be made; the
    // context the device will need is made meanwhile, off this thread.
    firstDraw_ = false;
    const bool drawn = DrawWithGdi(dc, dst, *client, frameBorder);
    if (openGLAhead_ && !ProcessRenderDevice()) COpenGLContext::PrepareAhead();
    return drawn;
  }
  // A plain paint never makes the device or a texture of the whole picture:
  // only the zoom animation asks for them.
  if (!useDevice) {
    const bool drawn = DrawWithGdi(dc, dst, *client, frameBorder);
    if (deviceWanted_) {
      deviceWanted_ = false;
      MakeDeviceAfterThisFrame();
    }
    return drawn;
  }
  IRenderDevice* device = ProcessRenderDevice();
  if (!device) {
    // Making the device stalls the UI thread for several frames (a GL
    // context on a software rasteriser): the animation that first wants it
    // is drawn through GDI, and the device is made once it has settled.
    if (!factories_.empty() && !*deviceRefused_) deviceWanted_ = true;
    return DrawWithGdi(dc, dst, *client, frameBorder);
  }
  bool used = true;
  if (!current_ || !Fresh(current_, device)) {
    used = UseTexture(GetTexture(0, false));
    if (!used) return DrawWithGdi(dc, dst, *client, frameBorder);
  }
  if (device->IsLost()) {
    device->SetTexture(0, nullptr);
    current_ = nullptr;
    if (!device->Reset()) return false;
    used = UseTexture(GetTexture(0, false));
  }
  if (!current_ || !used) return DrawWithGdi(dc, dst, *client, frameBorder);
  // A frame the device cannot begin (no memory for its buffer, a context
  // that will not come back) is painted the plain way, never left empty.
  if (!device->BeginFrame(background_)) return DrawWithGdi(dc, dst, *client, frameBorder);
  if (device->WasReset() && !UseTexture(GetTexture(0, false))) {
    return DrawWithGdi(dc, dst, *client, frameBorder);
  }
  if (frameBorder) DrawFrameBorder(dst, *client);

  const SIZE* part = current_->GetImageSize();
  const RECT source{0, 0, part->cx, part->cy};
  device->EnableAlphaBlend(true);
  device->SetTexture(0, current_);
  if (device->DrawTexture(current_, &dst, &source, client, false) && device->EndScene() &&
      device->Present(dc)) {
    return true;
  }
  GiveUpDevice();
  return DrawWithGdi(dc, dst, *client, frameBorder);
}

bool CImageDXView::DrawWithGdi(HDC dc, const RECT& destination, const RECT& client,
                               bool frameBorder) {
  CMemoryDC memory(dc, background_);
  HDC buffer = memory.Get();
  if (!buffer) return false;
  buffer->Painter().fillRect(ToQRect(client), LM::win::ColorRefToQColor(background_));
  decoder_->Draw(buffer, &destination, &client, false, 0, false);
  if (frameBorder) DrawFrameAround(memory.Surface(), destination);
  return true;
}

bool CImageDXView::DrawFrameBorder(const RECT& destination, const RECT& client) {
  IRenderDevice* device = ProcessRenderDevice();
  if (!device) return false;
  if (frameTexture_ && !Fresh(frameTexture_.get(), device)) frameTexture_.reset();
  if (!frameTexture_) {
    frameTexture_.reset(
        device->CreateTexture(kFrameBitmapSize, kFrameBitmapSize, FillFrameTexture, this));
    if (!frameTexture_) return false;
  }
  device->EnableAlphaBlend(false);
  device->SetTexture(0, frameTexture_.get());
  bool drawn = false;
  for (const FrameSegment& segment : kFrameSegments) {
    const RECT target = segment.destination(destination);
    drawn = device->DrawTexture(frameTexture_.get(), &target, &segment.source, &client, true);
    if (!drawn) break;
  }
  return drawn;
}

void CImageDXView::FillImageTexture(HDC dc, const RECT* content, const RECT* contentCopy,
                                    void* view) {
  auto* self = static_cast<CImageDXView*>(view);
  if (!self || !self->decoder_ || !dc || !content || !contentCopy) return;
  // Left transparent where the picture is: the device's clear colour, the
  // background of the moment, shows through when the texture is drawn.
  self->decoder_->Draw(dc, contentCopy, content, false, 0, true);
}

void CImageDXView::FillFrameTexture(HDC dc, const RECT* content, const RECT*, void*) {
  if (!dc || !content) return;
  dc->Painter().drawImage(ToQRect(*content), GetFrameBitmap());
}

}  // namespace LM
