#include "render/dxrender/opengl_device.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <atomic>
#include <climits>
#include <cstdint>
#include <new>

#include <QVector2D>

#include "common/address_space.h"
#include "platform/base/logging.h"
#include "platform/win/ui/colorref.h"
#include "render/dxrender/opengl_context.h"
#include "render/dxrender/opengl_texture.h"

namespace LM {

namespace {

// Reported by contexts with robustness when the context was lost.
constexpr GLenum kContextLost = 0x0507;

// Pixel space to clip space with y downwards; the texture's first row is the
// picture's top.
const char* const kVertexShader = R"(
attribute vec2 position;
attribute vec2 texCoord;
uniform vec2 viewport;
varying vec2 uv;
void main() {
  gl_Position = vec4(2.0 * position.x / viewport.x - 1.0, 1.0 - 2.0 * position.y / viewport.y, 0.0, 1.0);
  uv = texCoord;
})";

const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D picture;
varying vec2 uv;
void main() { gl_FragColor = texture2D(picture, uv); })";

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
  return width <= 0 || height <= 0 ? 0 : std::uint64_t(width) * std::uint64_t(height) * 4;
}

float Ratio(LONG value, LONG divisor) {
  return divisor != 0 ? static_cast<float>(value) / static_cast<float>(divisor) : 0.0f;
}

}  // namespace

IRenderDevice* CreateOpenGLDevice(HWND window) { return CreateBoundDevice<COpenGLDevice>(window); }

COpenGLDevice::COpenGLDevice() = default;

COpenGLDevice::~COpenGLDevice() { Destroy(); }

HRESULT COpenGLDevice::Create(HWND window, const RECT*) {
  if (!BindWindow(window)) return E_FAIL;
  // The context, its frame and the frame read back.
  if (!RoomFor(kContextBytes + 2 * PixelBytes(size_.cx, size_.cy), "a context")) {
    return E_OUTOFMEMORY;
  }
  return BuildContext() ? S_OK : E_FAIL;
}

bool COpenGLDevice::BuildContext() {
  ReleaseContext();
  context_ = COpenGLContext::Create();
  if (!context_) return false;
  QOpenGLFunctions* gl = context_->Context()->functions();
  GLint max = 0;
  gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  maxTextureSide_ = max;
  npot_ = gl->hasOpenGLFeature(QOpenGLFunctions::NPOTTextures);
  program_ = std::make_unique<QOpenGLShaderProgram>();
  if (max <= 0 || !program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
      !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
      !program_->link()) {
    qWarning("opengl device: no usable context or shader");
    ReleaseContext();
    return false;
  }
  generation_ = NextDeviceGeneration();
  lost_ = false;
  return true;
}

void COpenGLDevice::ReleaseContext() {
  stages_.fill(nullptr);
  inFrame_ = false;
  if (context_ && context_->MakeCurrent()) {
    framebuffer_.reset();
    program_.reset();
  } else {
    // Without a current context the GL names cannot be freed; they die
    // with the context.
    (void)framebuffer_.release();
    (void)program_.release();
  }
  context_.reset();
}

void COpenGLDevice::Destroy() { ReleaseContext(); }

bool COpenGLDevice::Current() {
  if (!context_) return false;
  if (!context_->MakeCurrent()) {
    lost_ = true;
    return false;
  }
  return true;
}

bool COpenGLDevice::Reset() {
  if (!CRenderDeviceBase::Reset()) return false;
  if (Current()) {
    framebuffer_.reset();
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
  if (framebuffer_ && framebuffer_->size() == QSize(size_.cx, size_.cy)) return true;
  framebuffer_.reset();
  if (size_.cx <= 0 || size_.cy <= 0) return false;
  if (!RoomFor(2 * PixelBytes(size_.cx, size_.cy), "a frame")) return false;
  framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(QSize(size_.cx, size_.cy));
  return framebuffer_->isValid();
}

bool COpenGLDevice::BeginFrame(COLORREF background) {
  if (!context_) return false;
  if (lost_ && !Reset()) return false;
  if (!Current() || !EnsureFramebuffer() || !framebuffer_->bind()) return false;
  QOpenGLFunctions* gl = context_->Context()->functions();
  gl->glViewport(0, 0, size_.cx, size_.cy);
  const QColor clear = LM::win::ColorRefToQColor(background);
  gl->glClearColor(clear.redF(), clear.greenF(), clear.blueF(), 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  inFrame_ = true;
  return true;
}

bool COpenGLDevice::EndScene() {
  if (!context_ || !inFrame_ || !Current()) return false;
  context_->Context()->functions()->glFlush();
  return true;
}

bool COpenGLDevice::Present(HDC target) {
  wasReset_ = false;
  if (!context_ || !inFrame_ || !Current()) return false;
  inFrame_ = false;
  frame_ = framebuffer_->toImage();
  framebuffer_->release();
  if (frame_.isNull()) return false;
  if (context_->Context()->functions()->glGetError() == kContextLost) {
    lost_ = true;
    return false;
  }
  return CopyToWindow(target, frame_, false);
}

bool COpenGLDevice::DrawTexture(LMTexture* texture, const RECT* dst, const RECT* src, const RECT*,
                                bool opaque) {
  if (!context_ || !inFrame_ || !Accepts(texture) || !dst || !src || !Current()) return false;
  // The rasteriser generates the code of a draw when it runs it.
  if (!RoomFor(0, "a draw")) return false;
  QOpenGLFunctions* gl = context_->Context()->functions();
  const SIZE* size = texture->GetTextureSize();
  const GLfloat positions[] = {
      static_cast<GLfloat>(dst->left),  static_cast<GLfloat>(dst->top),
      static_cast<GLfloat>(dst->right), static_cast<GLfloat>(dst->top),
      static_cast<GLfloat>(dst->right), static_cast<GLfloat>(dst->bottom),
      static_cast<GLfloat>(dst->left),  static_cast<GLfloat>(dst->bottom)};
  const GLfloat coords[] = {Ratio(src->left, size->cx),  Ratio(src->top, size->cy),
                            Ratio(src->right, size->cx), Ratio(src->top, size->cy),
                            Ratio(src->right, size->cx), Ratio(src->bottom, size->cy),
                            Ratio(src->left, size->cx),  Ratio(src->bottom, size->cy)};
  static const GLushort kIndices[] = {0, 1, 2, 0, 2, 3};
  if (!program_->bind()) return false;
  program_->setUniformValue("viewport", QVector2D(static_cast<float>(size_.cx),
                                                  static_cast<float>(size_.cy)));
  program_->setUniformValue("picture", 0);
  gl->glActiveTexture(GL_TEXTURE0);
  gl->glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(texture)->Name());
  if (opaque || !blend_) {
    gl->glDisable(GL_BLEND);
  } else {
    // Textures hold premultiplied colour.
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  const int position = program_->attributeLocation("position");
  const int texCoord = program_->attributeLocation("texCoord");
  program_->enableAttributeArray(position);
  program_->enableAttributeArray(texCoord);
  program_->setAttributeArray(position, positions, 2);
  program_->setAttributeArray(texCoord, coords, 2);
  gl->glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices);
  program_->disableAttributeArray(position);
  program_->disableAttributeArray(texCoord);
  program_->release();
  const GLenum error = gl->glGetError();
  if (error == kContextLost) lost_ = true;
  if (error == GL_OUT_OF_MEMORY) LOG(WARNING) << "Render device: out of memory in a draw";
  if (error != GL_NO_ERROR) qWarning("opengl device: draw failed (0x%x)", error);
  return error == GL_NO_ERROR;
}

LMTexture* COpenGLDevice::MakeTexture(QImage picture, SIZE imageSize) {
  if (!Current()) return nullptr;
  // The converted copy and the driver's own.
  if (!RoomFor(2 * PixelBytes(picture.width(), picture.height()), "a texture")) return nullptr;
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (rgba.isNull()) return nullptr;
  QOpenGLFunctions* gl = context_->Context()->functions();
  GLuint name = 0;
  gl->glGenTextures(1, &name);
  if (name == 0) return nullptr;
  gl->glBindTexture(GL_TEXTURE_2D, name);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.constBits());
  auto* texture = new (std::nothrow) COpenGLTexture(context_, name, imageSize,
                                                    SIZE{rgba.width(), rgba.height()}, generation_);
  if (!texture || gl->glGetError() != GL_NO_ERROR) {
    delete texture;
    if (!texture) gl->glDeleteTextures(1, &name);
    return nullptr;
  }
  return texture;
}

LMTexture* COpenGLDevice::CreateTextureFromBitmap(HBITMAP bitmap) {
  if (!context_ || !bitmap || bitmap->isNull()) return nullptr;
  const TextureCaps caps = GetTextureCaps();
  if (bitmap->width() > caps.maxWidth || bitmap->height() > caps.maxHeight) return nullptr;
  const TextureLayout layout = ChooseTextureLayout(bitmap->width(), bitmap->height(),
                                                   TextureCaps{caps.powerOfTwo, false, INT_MAX, INT_MAX});
  QImage image(layout.texture.cx, layout.texture.cy, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return nullptr;
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, *bitmap);
  }
  return MakeTexture(std::move(image), SIZE{bitmap->width(), bitmap->height()});
}

SIZE COpenGLDevice::GetMaxTextureSize() {
  if (!context_) return SIZE{};
  return SIZE{maxTextureSide_, maxTextureSide_};
}

}  // namespace LM
