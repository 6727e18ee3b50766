#include "platform/soui/s_image_button.h"

namespace SOUI {

QSize SImageButton::GetDesiredSize(int parentWidth, int parentHeight) {
  if (SSkinObjBase* skin = GetBkgndSkin()) {
    QSize size = skin->GetSkinSize();
    if (!size.isEmpty()) return size * GetScale() / 100;
  }
  return SButton::GetDesiredSize(parentWidth, parentHeight);
}

}  // namespace SOUI
