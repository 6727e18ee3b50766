/*
 * Composes and paints a layered popup. The setters store the background, label, font, colour and
 * elements; Update renders them into surface_ through Render, resizes the attached widget to the
 * background's logical size and asks for a repaint. The widget's paint calls Paint, which draws
 * surface_ at alpha_, so an alpha change needs only a repaint. SetImage, SetAlpha, SetTextColor
 * and SetFontFace do not recompose; callers call Update after them. OnMouse and HitTest consider
 * only mouse-kind elements, and pressed_ points into elements_.
 */
#include "viewer/frame/layered_ui_drawer.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include "platform/win/ui/colorref.h"
#include "platform/win/ui/window_api.h"
#include "viewer/frame/resource_image.h"

namespace LM {

CLayeredUiDrawer::CLayeredUiDrawer() : font_(QStringLiteral("宋体")) {
  font_.setPixelSize(kLabelFontPx);
}

CLayeredUiDrawer::~CLayeredUiDrawer() = default;

bool CLayeredUiDrawer::Attach(HWND hwnd) {
  // A second Attach is refused, so window_ never changes once set.
  if (window_) return false;
  auto* widget = qobject_cast<QWidget*>(hwnd ? GetWindowObject(hwnd) : nullptr);
  if (!widget) return false;
  window_ = widget;
  // The translucent background lets the transparent pixels of the surface show what lies below.
  window_->setAttribute(Qt::WA_TranslucentBackground, true);
  Update();
  return true;
}

void CLayeredUiDrawer::Update() {
  const QSize size = image_.isNull() ? QSize(0, 0) : image_.size();
  // Composed at the window's device resolution, so the label stays sharp
  // under display scaling; the window keeps the background's logical size.
  qreal ratio = window_ ? window_->devicePixelRatioF() : 1.0;
  // The negated test also replaces a NaN ratio, as well as zero or a negative one, with 1.
  if (!(ratio > 0.0)) ratio = 1.0;
  // ceil rounds fractions up: a 72 × 72 background at ratio 1.25 gives 90 × 90 pixels, and 73 px
  // gives 92.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                     static_cast<int>(std::ceil(size.height() * ratio)));
  // The surface is reallocated only when its size or ratio changed; otherwise it is cleared and
  // reused.
  if (surface_.size() != pixels || surface_.devicePixelRatio() != ratio) {
    surface_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    surface_.setDevicePixelRatio(ratio);
  }
  // Without a background the surface is null, nothing is rendered, and Paint draws nothing.
  if (!surface_.isNull()) {
    // Transparent where nothing is drawn: the alpha of the result is only
    // what the parts put there.
    surface_.fill(Qt::transparent);
    QPainter painter(&surface_);
    Render(painter);
  }
  if (window_) {
    if (window_->size() != size) window_->resize(size);
    window_->update();
  }
}

void CLayeredUiDrawer::Paint(QPainter& painter) const {
  // At alpha 0 nothing is drawn at all; at 128 the opacity is about 0.5.
  if (surface_.isNull() || alpha_ == 0) return;
  painter.save();
  painter.setOpacity(alpha_ / 255.0);
  painter.drawImage(QPoint(0, 0), surface_);
  painter.restore();
}

void CLayeredUiDrawer::Render(QPainter& painter) {
  if (image_.isNull()) return;
  DrawBackground(painter);
  DrawElements(painter);
  DrawLabel(painter);
}

void CLayeredUiDrawer::DrawBackground(QPainter& painter) {
  if (image_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPoint(0, 0), image_);
}

void CLayeredUiDrawer::DrawLabel(QPainter& painter) {
  if (text_.empty()) return;
  const QString text = QString::fromStdWString(text_);
  const QFontMetrics metrics(font_);
  const int tw = metrics.horizontalAdvance(text);
  const int th = metrics.height();
  // Centred on the background, then shifted: a 40-px label on a 72-px image with x offset 15
  // starts at 15 + 16 = 31; an odd difference rounds down.
  const QRect box(textOffset_.x() + (image_.width() - tw) / 2,
                  textOffset_.y() + (image_.height() - th) / 2, tw, th);
  painter.save();
  painter.setFont(font_);
  painter.setPen(win::ColorRefToQColor(textColor_));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}

void CLayeredUiDrawer::DrawElements(QPainter& painter) {
  for (const auto& element : elements_) element->Draw(painter);
}

void CLayeredUiDrawer::AddElement(std::unique_ptr<ButtonElement> element) {
  if (!element || element->Name().empty()) return;
  // Only the thumbnail name is kept unique; other names may repeat.
  if (element->Name() == kThumbnailElement) {
    auto old = std::find_if(elements_.begin(), elements_.end(),
                            [](const auto& e) { return e->Name() == kThumbnailElement; });
    if (old != elements_.end()) {
      // pressed_ is cleared before the erase, so it never points at a destroyed element.
      if (pressed_ == old->get()) pressed_ = nullptr;
      elements_.erase(old);
    }
  }
  elements_.push_back(std::move(element));
}

void CLayeredUiDrawer::OnMouse(POINT point, bool down) {
  // Any button-up re-arms the last pressed element, wherever the pointer is.
  if (!down && pressed_) pressed_->SetArmed(true);
  const QPoint p(point.x, point.y);
  ElementBase* hit = nullptr;
  // The loop runs on after a hit, so of overlapping elements the last in list order wins, whereas
  // HitTest returns the first.
  for (const auto& element : elements_) {
    if (element->Kind() != ElementBase::kMouseKind) continue;
    element->SetState(ElementBase::kNormal);
    if (element->Rect().contains(p)) hit = element.get();
  }
  // A press on no element leaves pressed_ as it was.
  if (hit && down) {
    hit->SetState(ElementBase::kPressed);
    pressed_ = hit;
  } else if (hit) {
    hit->SetState(ElementBase::kHover);
  }
  Update();
}

ElementBase* CLayeredUiDrawer::HitTest(POINT point) const {
  for (const auto& element : elements_) {
    if (element->Kind() == ElementBase::kMouseKind && element->Rect().contains(point.x, point.y))
      return element.get();
  }
  return nullptr;
}

void CLayeredUiDrawer::SetText(const std::wstring& text) {
  text_ = text;
  Update();
}

void CLayeredUiDrawer::SetFontFace(const std::wstring& face) {
  // Longer face names are cut to 32 characters, and the size becomes 14 px in place of the 18 px
  // of the default font.
  QFont font(QString::fromStdWString(face.substr(0, kMaxFaceLength)));
  font.setPixelSize(kFaceFontPx);
  font_ = font;
}

bool CLayeredUiDrawer::LoadImageResource(const std::wstring& name) {
  resourceName_ = name;
  // The name is kept even when loading fails; the null picture then makes Update give a 0 × 0
  // window.
  image_ = LoadResourceImage(name, L"PIC");
  return !image_.isNull();
}

}  // namespace LM
