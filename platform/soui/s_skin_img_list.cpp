#include "platform/soui/s_skin_img_list.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

// Each pixel takes the colour's hue and saturation and keeps its own
// lightness and alpha, so a grey picture takes the colour's tint.
QImage Colorized(const QImage& source, COLORREF color) {
  QColor tint(GetRValue(color), GetGValue(color), GetBValue(color));
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QColor pixel = QColor::fromRgba(line[x]);
      QColor out = QColor::fromHsl(tint.hslHue(), tint.hslSaturation(), pixel.lightness(),
                                   pixel.alpha());
      line[x] = out.rgba();
    }
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void SSkinImgList::SetImage(const QImage& image) {
  original_ = image;
  image_ = colorize_ && !image.isNull() ? Colorized(image, colorize_) : image;
}

void SSkinImgList::OnColorize(COLORREF color) {
  color &= 0x00FFFFFF;
  if (color == colorize_) return;
  colorize_ = color;
  SetImage(original_);
}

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
    if (!image.isNull()) SetImage(image);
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
