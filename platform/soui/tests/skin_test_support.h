#pragma once
// Shared pieces of the skin tests: a strip of four coloured 10x10 frames, a
// skin made with the reference the caller owns, and a skin drawn onto a
// transparent canvas.

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_render_target.h"
#include "platform/soui/s_skin_obj_base.h"

namespace soui_test {

inline const QColor kFrames[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

inline QImage Strip() {
  QImage strip(40, 10, QImage::Format_ARGB32);
  for (int i = 0; i < 4; ++i) {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) strip.setPixelColor(i * 10 + x, y, kFrames[i]);
  }
  return strip;
}

template <class Skin>
SOUI::SAutoRefPtr<Skin> NewSkin() {
  return SOUI::SAutoRefPtr<Skin>(new Skin, false);
}

inline QImage DrawSkin(SOUI::SSkinObjBase* skin, QSize size, int state) {
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  SOUI::SRenderTarget rt(&painter);
  skin->Draw(&rt, QRect(QPoint(0, 0), size), state);
  painter.end();
  return canvas;
}

}  // namespace soui_test
