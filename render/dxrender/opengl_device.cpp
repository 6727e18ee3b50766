/*
 * Runs an OpenGL ES render device for a window. It obtains a shared COpenGLContext and draws
 * textured quads into an offscreen framebuffer the size of the window. That frame is read back and
 * copied to the window's device context. A frame runs BeginFrame, then DrawTexture calls, then
 * EndScene and Present, and inFrame_ gates the draws and the read-back. lost_ marks a context that
 * failed to become current or reported loss, and the next BeginFrame resets or rebuilds it.
 * RoomFor weighs each large allocation against the address space left, after the rasteriser's
 * reserve.
 */
#include "render/dxrender/opengl_device.h"

#include <GLES2/gl2.h>

#include <QPainter>

#include <atomic>
#include <climits>
#include <cstdint>
#include <new>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "platform/win/ui/colorref.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_texture.h"

namespace LM {

namespace {

// Reported by contexts with robustness when the context was lost.
constexpr GLenum kContextLost = 0x0507;

// Under an address-space limit a software rasteriser does not survive a
// failed allocation of its own (its code generator aborts, its threads
// fault): the device takes nothing unless this much stays mappable beside
// it for the rasteriser's threads and generated code.
constexpr std::uint64_t kRasteriserReserveBytes = std::uint64_t{160} << 20;
// What making a context maps: a software rasteriser's threads, their stacks
// and its code generator (314 MiB measured with eight rasteriser threads).
constexpr std::uint64_t kContextBytes = std::uint64_t{384} << 20;

// Whether `bytes` more and the reserve can be mapped now; the first of a
// run of refusals is logged (an animation asks on every frame).
bool RoomFor(std::uint64_t bytes, const char* what) {
  // Shared by every device, so the first refusal of a run is logged and a success re-arms the log.
  static std::atomic<bool> refusing{false};
  if (CanMap(bytes + kRasteriserReserveBytes)) {
    refusing = false;
    return true;
  }
  if (!refusing.exchange(true)) {
    LOG(WARNING) << "Render device: not enough memory for " << what << " (" << (bytes >> 20)
                 << " MiB and the rasteriser's reserve); drawn without the device";
  }
  return false;
}

std::uint64_t PixelBytes(std::int64_t width, std::int64_t height) {
  // Sizes that are not positive count as zero; 1920 by 1080 gives 8,294,400 bytes.
  return width <= 0 || height <= 0 ? 0 : std::uint64_t(width) * std::uint64_t(height) * 4;
}

float Ratio(LONG value, LONG divisor) {
  // A zero divisor gives coordinate 0 instead of dividing by zero; 64 of 256 gives 0.25.
  return divisor != 0 ? static_cast<float>(value) / static_cast<float>(divisor) : 0.0f;
}

}  // namespace

IRenderDevice* CreateOpenGLDevice(HWND window) { return CreateBoundDevice<COpenGLDevice>(window); }

COpenGLDevice::COpenGLDevice() = default;

COpenGLDevice::~COpenGLDevice() { Destroy(); }

HRESULT COpenGLDevice::Create(HWND window, const RECT*) {
  // The context bytes and two window-sized buffers are weighed before any context is made, and a
  // refusal returns E_OUTOFMEMORY rather than E_FAIL.
  if (!BindWindow(window)) return E_FAIL;
  // The context, its frame and the frame read back.
  if (!RoomFor(kContextBytes + 2 * PixelBytes(size_.cx, size_.cy), "a context")) {
    return E_OUTOFMEMORY;
  }
  return BuildContext() ? S_OK : E_FAIL;
}

bool COpenGLDevice::BuildContext() {
  // The old context's framebuffer goes first. The new generation at 849 marks apart textures made
  // on an earlier context.
  ReleaseContext();
  context_ = COpenGLContext::Create();
  if (!context_) return false;
  maxTextureSide_ = context_->MaxTextureSide();
  generation_ = NextDeviceGeneration();
  lost_ = false;
  return true;
}

void COpenGLDevice::DropFramebuffer() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (framebufferColour_) glDeleteTextures(1, &framebufferColour_);
  framebuffer_ = 0;
  framebufferColour_ = 0;
  framebufferSize_ = SIZE{};
}

void COpenGLDevice::ReleaseContext() {
  stages_.fill(nullptr);
  inFrame_ = false;
  // Without a current context the GL names cannot be freed; they die with
  // the context.
  if (context_ && context_->MakeCurrent()) DropFramebuffer();
  // The names are zeroed even when the context could not be made current, so they are never
  // deleted later on another context.
  framebuffer_ = 0;
  framebufferColour_ = 0;
  framebufferSize_ = SIZE{};
  // This drops only the device's share; textures still holding the context keep it alive.
  context_.reset();
}

void COpenGLDevice::Destroy() { ReleaseContext(); }

bool COpenGLDevice::Current() {
  if (!context_) return false;
  if (!context_->MakeCurrent()) {
    // The failure is recorded so that the next BeginFrame goes through Reset.
    lost_ = true;
    return false;
  }
  return true;
}

bool COpenGLDevice::Reset() {
  if (!CRenderDeviceBase::Reset()) return false;
  if (Current()) {
    // Dropping it makes EnsureFramebuffer build a new one at the current size.
    DropFramebuffer();
    lost_ = false;
    return true;
  }
  // The context is gone: a new one, and with it a new generation.
  if (!BuildContext()) {
    lost_ = true;
    return false;
  }
  return true;
}

bool COpenGLDevice::EnsureFramebuffer() {
  // The framebuffer is kept while its size matches the window; any change of size rebuilds it.
  if (framebuffer_ && framebufferSize_.cx == size_.cx && framebufferSize_.cy == size_.cy) return true;
  DropFramebuffer();
  if (size_.cx <= 0 || size_.cy <= 0) return false;
  // A side beyond GL_MAX_TEXTURE_SIZE cannot be attached, so BeginFrame fails.
  if (size_.cx > maxTextureSide_ || size_.cy > maxTextureSide_) return false;
  // Room is needed for the colour texture and for the image Present reads back.
  if (!RoomFor(2 * PixelBytes(size_.cx, size_.cy), "a frame")) return false;
  glGenTextures(1, &framebufferColour_);
  glBindTexture(GL_TEXTURE_2D, framebufferColour_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Null data allocates the storage uninitialised; BeginFrame clears it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size_.cx, size_.cy, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, framebufferColour_, 0);
  // On failure the framebuffer is unbound before deletion, so no deleted name stays bound.
  if (framebufferColour_ == 0 || framebuffer_ == 0 ||
      glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    DropFramebuffer();
    return false;
  }
  framebufferSize_ = size_;
  return true;
}

bool COpenGLDevice::BeginFrame(COLORREF background) {
  if (!context_) return false;
  // A lost context is reset before drawing; if that fails no frame starts.
  if (lost_ && !Reset()) return false;
  if (!Current() || !EnsureFramebuffer()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, size_.cx, size_.cy);
  const QColor clear = LM::win::ColorRefToQColor(background);
  // Alpha is forced to 1 so that the cleared frame is opaque.
  glClearColor(clear.redF(), clear.greenF(), clear.blueF(), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  inFrame_ = true;
  return true;
}

bool COpenGLDevice::EndScene() {
  if (!context_ || !inFrame_ || !Current()) return false;
  // Only submits the commands; glReadPixels in Present waits for them.
  glFlush();
  return true;
}

bool COpenGLDevice::Present(HDC target) {
  wasReset_ = false;
  if (!context_ || !inFrame_ || !Current()) return false;
  // Cleared before the read-back, so even a failed Present ends the frame and the next draws need
  // BeginFrame.
  inFrame_ = false;
  QImage read(framebufferSize_.cx, framebufferSize_.cy, QImage::Format_RGBA8888_Premultiplied);
  if (read.isNull()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // QImage's 32-bit rows have no padding beyond 4-byte alignment, so they match this packing.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, read.width(), read.height(), GL_RGBA, GL_UNSIGNED_BYTE, read.bits());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLenum error = glGetError();
  if (error == kContextLost) lost_ = true;
  if (error != GL_NO_ERROR) return false;
  // GL's rows run bottom-up.
  frame_ = read.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (frame_.isNull()) return false;
  return CopyToWindow(target, frame_, false);
}

bool COpenGLDevice::DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src, const RECT*,
                                bool opaque) {
  if (!context_ || !inFrame_ || !Accepts(texture) || !dst || !src || !Current()) return false;
  // The rasteriser generates the code of a draw when it runs it.
  if (!RoomFor(0, "a draw")) return false;
  const SIZE* size = texture->GetTextureSize();
  // The corners run top-left, top-right, bottom-right, bottom-left in window pixels; kIndices
  // splits them into triangles 0-1-2 and 0-2-3, and the viewport uniform maps the pixels.
  const GLfloat positions[] = {
      static_cast<GLfloat>(dst->left),  static_cast<GLfloat>(dst->top),
      static_cast<GLfloat>(dst->right), static_cast<GLfloat>(dst->top),
      static_cast<GLfloat>(dst->right), static_cast<GLfloat>(dst->bottom),
      static_cast<GLfloat>(dst->left),  static_cast<GLfloat>(dst->bottom)};
  // Coordinates are taken over the allocated texture, which can be larger than the image: 300 of
  // 512 gives about 0.586.
  const GLfloat coords[] = {Ratio(src->left, size->cx),  Ratio(src->top, size->cy),
                            Ratio(src->right, size->cx), Ratio(src->top, size->cy),
                            Ratio(src->right, size->cx), Ratio(src->bottom, size->cy),
                            Ratio(src->left, size->cx),  Ratio(src->bottom, size->cy)};
  static const GLushort kIndices[] = {0, 1, 2, 0, 2, 3};
  const PictureProgram& program = context_->Program();
  glUseProgram(program.program);
  glUniform2f(program.viewport, static_cast<float>(size_.cx), static_cast<float>(size_.cy));
  glUniform1i(program.picture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(texture)->Name());
  // Opaque draws overwrite; otherwise the result is source plus destination times one minus source
  // alpha.
  if (opaque || !blend_) {
    glDisable(GL_BLEND);
  } else {
    // Textures hold premultiplied colour.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  glEnableVertexAttribArray(program.position);
  glEnableVertexAttribArray(program.texCoord);
  // The client-side arrays live on the stack, which holds because glDrawElements reads them during
  // the call.
  glVertexAttribPointer(program.position, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glVertexAttribPointer(program.texCoord, 2, GL_FLOAT, GL_FALSE, 0, coords);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
  glDisableVertexAttribArray(program.position);
  glDisableVertexAttribArray(program.texCoord);
  glUseProgram(0);
  // One check collects the error flag raised by any call of the sequence.
  const GLenum error = glGetError();
  if (error == kContextLost) lost_ = true;
  if (error == GL_OUT_OF_MEMORY) LOG(WARNING) << "Render device: out of memory in a draw";
  if (error != GL_NO_ERROR) qWarning("opengl device: draw failed (0x%x)", error);
  return error == GL_NO_ERROR;
}

LMTexture* COpenGLDevice::MakeTexture(QImage picture, SIZE imageSize) {
  if (!Current()) return nullptr;
  // The converted copy and the driver's own.
  if (!RoomFor(2 * PixelBytes(picture.width(), picture.height()), "a texture")) return nullptr;
  // Premultiplied RGBA bytes match the GL_RGBA upload and the premultiplied blend.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull()) return nullptr;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return nullptr;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps edge texels from being filtered with the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba.constBits());
  // The texture shares the context so it can free its name later. imageSize is the picture's own
  // size, and the second size is the allocated one.
  auto* texture = new (std::nothrow) COpenGLTexture(context_, name, imageSize,
                                                    SIZE{rgba.width(), rgba.height()}, generation_);
  if (!texture || glGetError() != GL_NO_ERROR) {
    delete texture;
    // With no texture object the name is deleted here; with one, the name is left to the object
    // being deleted.
    if (!texture) glDeleteTextures(1, &name);
    return nullptr;
  }
  return texture;
}

LMTexture* COpenGLDevice::CreateTextureFromBitmap(HBITMAP bitmap) {
  if (!context_ || !bitmap || bitmap->isNull()) return nullptr;
  const TextureCaps caps = GetTextureCaps();
  // Bitmaps beyond the caps are refused, not scaled.
  if (bitmap->width() > caps.maxWidth || bitmap->height() > caps.maxHeight) return nullptr;
  // The limits are already checked, so only the power-of-two rule shapes the layout, and the
  // texture may be larger than the bitmap.
  const TextureLayout layout = ChooseTextureLayout(bitmap->width(), bitmap->height(),
                                                   TextureCaps{caps.powerOfTwo, false, INT_MAX, INT_MAX});
  QImage image(layout.texture.cx, layout.texture.cy, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    // Source mode copies the bitmap's alpha as it is, and the padding stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, *bitmap);
  }
  return MakeTexture(std::move(image), SIZE{bitmap->width(), bitmap->height()});
}

SIZE COpenGLDevice::GetMaxTextureSize() {
  // With no context the size is zero.
  if (!context_) return SIZE{};
  return SIZE{maxTextureSide_, maxTextureSide_};
}

}  // namespace LM
