/*
 * Holds an image of state frames, a tinted copy while colourized, and an optional double-size
 * twin. SetAttribute's "src" loads the plain picture and only records the twin's id in
 * hiDpiSource_; ImageFor decodes the twin the first time a target with a pixel ratio above 1, or a
 * scale above 100, asks for it. OnColorize tints again from original_ and originalHiDpi_, so tints
 * never build on each other. FrameRectIn cuts whichever image is drawn into states_ equal slices.
 */
#include "platform/soui/s_skin_img_list.h"

#include <QPainter>

#include "platform/soui/attr_values.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/colorref.h"

namespace SOUI {
namespace {

// Each pixel takes the colour's hue and saturation and keeps its own
// lightness and alpha, so a grey picture takes the colour's tint.
QImage Colorized(const QImage& source, COLORREF color) {
  const QColor tint = LM::win::ColorRefToQColor(color);
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    // In the unpremultiplied ARGB32 format each pixel is one QRgb, so its colour can be read
    // directly.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QColor pixel = QColor::fromRgba(line[x]);
      QColor out = QColor::fromHsl(tint.hslHue(), tint.hslSaturation(), pixel.lightness(),
                                   pixel.alpha());
      line[x] = out.rgba();
    }
  }
  // The device pixel ratio is set again from the source, so a twin keeps its ratio of 2.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(source.devicePixelRatio());
  return image;
}

}  // namespace

void SSkinImgList::SetImage(const QImage& image, const QImage& hiDpi) {
  // A new image cancels any pending twin; callers that still want it loaded set hiDpiSource_ again
  // afterwards.
  hiDpiSource_.clear();
  original_ = image;
  // colorize_ 0 means no tint, so the image is kept as it is.
  image_ = colorize_ && !image.isNull() ? Colorized(image, colorize_) : image;
  originalHiDpi_ = hiDpi;
  imageHiDpi_ = colorize_ && !hiDpi.isNull() ? Colorized(hiDpi, colorize_) : hiDpi;
}

void SSkinImgList::LoadHiDpiTwin() const {
  if (hiDpiSource_.empty()) return;
  // The id is taken and cleared before loading, so a twin that fails to load is not tried again on
  // every draw.
  const std::wstring source = std::move(hiDpiSource_);
  hiDpiSource_.clear();
  originalHiDpi_ = SApplication::LoadImage2xById(source);
  imageHiDpi_ = colorize_ && !originalHiDpi_.isNull() ? Colorized(originalHiDpi_, colorize_)
                                                      : originalHiDpi_;
}

const QImage& SSkinImgList::ImageFor(SRenderTarget* rt) const {
  // With only a twin, because "src" had no plain picture, the twin is always drawn.
  if (image_.isNull()) return imageHiDpi_;
  QPaintDevice* device = rt && rt->GetPainter() ? rt->GetPainter()->device() : nullptr;
  // A scale of 150, or a target with ratio 2, each count as needing the sharper picture.
  const bool sharper = GetScale() > 100 || (device && device->devicePixelRatioF() > 1.0);
  if (!sharper) return image_;
  LoadHiDpiTwin();
  // With no twin in the package, the plain picture is drawn.
  return imageHiDpi_.isNull() ? image_ : imageHiDpi_;
}

void SSkinImgList::OnColorize(COLORREF color) {
  // The alpha byte is dropped, so the same colour with another alpha does not tint again.
  color &= 0x00FFFFFF;
  if (color == colorize_) return;
  colorize_ = color;
  // SetImage clears the pending twin id, so it is saved and put back so the twin still loads
  // later.
  const std::wstring pending = hiDpiSource_;
  SetImage(original_, originalHiDpi_);
  hiDpiSource_ = pending;
}

QSize SSkinImgList::GetSkinSize() const {
  const QImage& image = image_.isNull() ? imageHiDpi_ : image_;
  if (image.isNull()) return {};
  // The logical size is used: a twin of 200x40 at ratio 2 with 4 horizontal states gives 100x20,
  // then 25x20.
  QSize size = image.deviceIndependentSize().toSize();
  if (vertical_) size.setHeight(size.height() / states_);
  else size.setWidth(size.width() / states_);
  return size;
}

QRect SSkinImgList::FrameRect(int state) const { return FrameRectIn(image_, state); }

QRect SSkinImgList::FrameRectIn(const QImage& image, int state) const {
  if (image.isNull()) return {};
  // An unknown state uses frame 0.
  if (state < 0 || state >= states_) state = 0;
  QSize frame = image.size();
  // Integer division drops leftover pixels: a 103-wide image with 4 states gives frames 25 wide.
  if (vertical_) frame.setHeight(frame.height() / states_);
  else frame.setWidth(frame.width() / states_);
  // Frame 2 of 25-wide frames starts at x 50.
  return vertical_ ? QRect(QPoint(0, frame.height() * state), frame)
                   : QRect(QPoint(frame.width() * state, 0), frame);
}

void SSkinImgList::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  const QImage& image = ImageFor(rt);
  if (image.isNull()) return;
  rt->DrawBitmap(rect, image, FrameRectIn(image, state), alpha,
                 tile_ ? SRenderTarget::Expand::Tile : SRenderTarget::Expand::Stretch, smooth_);
}

HRESULT SSkinImgList::SetAttribute(const std::wstring& name, const std::wstring& value,
                                   BOOL loading) {
  std::wstring key = ToLowerAscii(name);
  HRESULT hr = E_FAIL;
  if (key == L"src") {
    QImage image = SApplication::LoadImageById(value);
    if (image.isNull()) {
      // Only a twin: it is the picture, needed for the skin's size.
      QImage hiDpi = SApplication::LoadImage2xById(value);
      // When neither picture loads, the earlier image stays.
      if (!hiDpi.isNull()) SetImage(image, hiDpi);
    } else {
      SetImage(image);
      // Set after SetImage, which clears it; the twin is decoded only when a target needs it.
      hiDpiSource_ = value;
    }
    hr = S_OK;
  } else if (key == L"states") {
    int states = IntFromString(value, 1);
    // Zero or negative counts become 1, which also keeps GetSkinSize and FrameRectIn from dividing
    // by zero.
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
  // Every branch that reaches this line has set hr to S_OK.
  return AfterAttribute(name, value, loading, hr);
}

}  // namespace SOUI
