/*
 * Holds one picture in memory as a software-kind texture: the allocated size comes from the
 * image's own width and height, while the picture size and the generation are stored as the maker
 * passes them.
 */
#pragma once
// A texture of the software device: a picture in memory.

#include <QImage>

#include "render/dxrender/texture.h"

namespace LM {

class CSoftwareTexture final : public LMTexture {
 public:
  CSoftwareTexture(QImage image, SIZE imageSize, std::uint64_t generation)
      : image_(std::move(image)),
        imageSize_(imageSize),
        textureSize_{image_.width(), image_.height()},
        generation_(generation) {}

  int GetKind() const override { return kTextureKindSoftware; }
  const SIZE* GetImageSize() const override { return &imageSize_; }
  const SIZE* GetTextureSize() const override { return &textureSize_; }
  std::uint64_t Generation() const override { return generation_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  SIZE imageSize_;
  SIZE textureSize_;
  std::uint64_t generation_;
};

}  // namespace LM
