#pragma once
// Pictures and skins of plain colours for the control tests: each state
// image or frame one colour, so a pixel tells which one was drawn.

#include <initializer_list>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "platform/soui/s_application.h"
#include "platform/soui/s_skin_img_list.h"

namespace dui_test {

// Frames side by side (or one below the other), one colour each.
inline QImage Strip(QSize frame, std::initializer_list<QColor> colors, bool vertical = false) {
  const int n = static_cast<int>(colors.size());
  QImage image(vertical ? frame.width() : frame.width() * n,
               vertical ? frame.height() * n : frame.height(), QImage::Format_ARGB32);
  QPainter painter(&image);
  int i = 0;
  for (const QColor& color : colors) {
    const QPoint at = vertical ? QPoint(0, i * frame.height()) : QPoint(i * frame.width(), 0);
    painter.fillRect(QRect(at, frame), color);
    ++i;
  }
  return image;
}

inline void AddSkin(SOUI::SApplication* app, const wchar_t* name, const QImage& image, int states) {
  SOUI::SAutoRefPtr<SOUI::SSkinImgList> skin(new SOUI::SSkinImgList, false);
  skin->SetAttribute(L"name", name, TRUE);
  skin->SetImage(image);
  skin->SetAttribute(L"states", std::to_wstring(states), TRUE);
  app->GetBuiltinSkinPool()->AddSkin(skin.get());
}

}  // namespace dui_test
