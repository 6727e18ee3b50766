/*
 * ShowImageInfo, as defined here, returns without showing anything.
 */
#include "viewer/image_preview_view.h"

namespace LM {

void CImagePreviewView::ShowImageInfo() {}

}  // namespace LM
