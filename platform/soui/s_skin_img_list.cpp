#include "platform/soui/s_skin_img_list.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

QSize SSkinImgList::GetSkinSize() const {
  if (image_.isNull()) return {};
  QSize size = image_.size();
  if (vertical_) size.setHeight(size.height() / states_);
  else size.setWidth(size.width() / states_);
  return size;
}

QRect SSkinImgList::FrameRect(int state) const {
  if (state < 0 || state >= states_) state = 0;
  QSize frame = GetSkinSize();
  return vertical_ ? QRect(QPoint(0, frame.height() * state), frame)
                   : QRect(QPoint(frame.width() * state, 0), frame);
}

void SSkinImgList::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  if (image_.isNull()) return;
  rt->DrawBitmap(rect, image_, FrameRect(state), alpha,
                 tile_ ? SRenderTarget::Expand::Tile : SRenderTarget::Expand::Stretch, smooth_);
}

HRESULT SSkinImgList::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  HRESULT hr = E_FAIL;
  if (key == L"src") {
    QImage image = SApplication::LoadImageById(value);
    if (!image.isNull()) image_ = image;
    hr = S_OK;
  } else if (key == L"states") {
    int states = IntFromString(value, 1);
    states_ = states > 0 ? states : 1;
    hr = S_OK;
  } else if (key == L"vertical") {
    vertical_ = BoolFromString(value);
    hr = S_OK;
  } else if (key == L"tile") {
    tile_ = BoolFromString(value);
    hr = S_OK;
  } else if (key == L"smooth") {
    smooth_ = BoolFromString(value);
    hr = S_OK;
  } else {
    return SSkinObjBase::SetAttribute(name, value, loading);
  }
  return AfterAttribute(name, value, loading, hr);
}

}  // namespace SOUI
