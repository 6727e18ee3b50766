#pragma once
// An image list whose picture is a file: "imgpath" names it. A file that
// cannot be read leaves the picture the skin had (none at first).

#include "platform/soui/s_skin_img_list.h"

namespace SOUI {

class SPathImageSkin : public SSkinImgList {
  SOUI_CLASS_NAME(SPathImageSkin, SSkinImgList, L"pathskin")
 public:
  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;
};

}  // namespace SOUI
