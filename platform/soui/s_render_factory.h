#pragma once
// The toolkit's own render factory over Qt's raster painting.

#include "platform/soui/render_factory.h"

namespace SOUI {

class SRenderFactory : public TObjRefImpl<IRenderFactory> {
 public:
  QImage CreateSurface(int width, int height) override;

 protected:
  ~SRenderFactory() override = default;
};

}  // namespace SOUI
