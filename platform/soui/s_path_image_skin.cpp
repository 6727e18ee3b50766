/*
 * Handles the "imgpath" attribute by loading that file as a picture through the application with a
 * "file:" prefix; every other attribute is passed to the image list.
 */
#include "platform/soui/s_path_image_skin.h"

#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SPathImageSkin::SetAttribute(const std::wstring& name, const std::wstring& value,
                                     BOOL loading) {
  if (ToLowerAscii(name) != L"imgpath") return SSkinImgList::SetAttribute(name, value, loading);
  const QImage image = SApplication::LoadImageById(L"file:" + value);
  if (!image.isNull()) SetImage(image);
  return AfterAttribute(name, value, loading, S_OK);
}

}  // namespace SOUI
