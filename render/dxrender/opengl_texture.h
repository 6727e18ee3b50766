#pragma once
// A texture of the OpenGL device: one GL texture name in the device's context.

#include <memory>

#include "render/dxrender/opengl_context.h"
#include "render/dxrender/texture.h"

namespace LM {

class COpenGLTexture final : public LMTexture {
 public:
  COpenGLTexture(std::shared_ptr<COpenGLContext> context, unsigned name, SIZE imageSize,
                 SIZE textureSize, std::uint64_t generation);
  // Frees the GL name while its context still lives; UI thread only.
  ~COpenGLTexture() override;
  COpenGLTexture(const COpenGLTexture&) = delete;
  COpenGLTexture& operator=(const COpenGLTexture&) = delete;

  int GetKind() const override { return kTextureKindOpenGL; }
  const SIZE* GetImageSize() const override { return &imageSize_; }
  const SIZE* GetTextureSize() const override { return &textureSize_; }
  std::uint64_t Generation() const override { return generation_; }
  unsigned Name() const { return name_; }

 private:
  std::shared_ptr<COpenGLContext> context_;
  unsigned name_;
  SIZE imageSize_;
  SIZE textureSize_;
  std::uint64_t generation_;
};

}  // namespace LM
