#pragma once
// One picture held for a render device. Textures are made only by a device's
// factories and belong to whoever asked for them; the device keeps no
// reference. Each texture carries the generation of the device context it was
// made on, so a texture of an abandoned or rebuilt device is never drawn.

#include <cstdint>

#include "platform/win/win_types.h"

namespace LM {

// Results of LMTexture::GetKind; a device draws only textures of its own kind.
enum TextureKind : int {
  kTextureKindSoftware = 0,
  kTextureKindOpenGL = 1,
};

class LMTexture {
 public:
  virtual ~LMTexture() = default;
  virtual int GetKind() const = 0;
  // The part holding the picture; it starts at the texture's top-left corner.
  virtual const SIZE* GetImageSize() const = 0;
  // The size as allocated.
  virtual const SIZE* GetTextureSize() const = 0;
  // The generation of the device context the texture was made on.
  virtual std::uint64_t Generation() const = 0;
};

}  // namespace LM
