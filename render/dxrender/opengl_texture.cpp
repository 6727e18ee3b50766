/*
 * Pairs one GL texture name with a shared hold on the context that owns it, so the destructor can
 * still delete the name.
 */
#include "render/dxrender/opengl_texture.h"

#include <GLES2/gl2.h>

namespace LM {

COpenGLTexture::COpenGLTexture(std::shared_ptr<COpenGLContext> context, unsigned name,
                               SIZE imageSize, SIZE textureSize, std::uint64_t generation)
    : context_(std::move(context)),
      name_(name),
      imageSize_(imageSize),
      textureSize_(textureSize),
      generation_(generation) {}

COpenGLTexture::~COpenGLTexture() {
  // If the context can't be made current, the name is not deleted.
  if (!context_ || name_ == 0 || !context_->MakeCurrent()) return;
  GLuint name = name_;
  glDeleteTextures(1, &name);
}

}  // namespace LM
